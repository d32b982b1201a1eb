#include "CarvingPass.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

quint64 Size(const QByteArray& bytes)
{
    return static_cast<quint64>(bytes.size());
}

// A small document: one stream of direct length, then an information dictionary.
QByteArray Document(const QByteArray& info, const QByteArray& head = QByteArray())
{
    return "%PDF-1.4\n" + head + "1 0 obj\n<< /Length 10 >>\nstream\n0123456789\nendstream\nendobj\n2 0 obj\n<< " +
           info + " >>\nendobj\ntrailer\n<< /Info 2 0 R >>\n%%EOF\n";
}

} // namespace

// Files of LibreOffice, ghostscript and qpdf, amid random bytes, carve whole:
// up to the line end after the end-of-file comment of a document, of a
// linearized file, or of the last update appended to it.
TEST(PdfCarving, WriterSamples)
{
    const QByteArray office = DocSample("lo-doc.pdf");
    const QByteArray gs = DocSample("gs.pdf");
    const QByteArray linearized = DocSample("linearized.pdf");
    const QByteArray updated = linearized +
                               "7 0 obj\n<< /Producer (update) >>\nendobj\nxref\n7 1\n0000002859 00000 n \n"
                               "trailer\n<< /Size 8 /Prev 2661 >>\nstartxref\n2900\n%%EOF\n";
    const QByteArray crLf = updated.left(updated.size() - 1) + "\r\n";
    const QByteArray cr = updated.left(updated.size() - 1) + "\r";
    ExpectFinds({
                    {"LibreOffice", office, Size(office), "PDF", QString()},
                    // Their metadata stands after the first sector: documents, not drawings.
                    {"ghostscript", gs, Size(gs), "PDF", "Carving Sample Title"},
                    {"linearized", linearized, Size(linearized), "PDF", QString()},
                    {"linearized and updated", updated, Size(updated), "PDF", QString()},
                    {"update ending in CR LF", crLf, Size(crLf), "PDF", QString()},
                    {"update ending in CR", cr, Size(cr), "PDF", QString()},
                },
                {74, 77}, 74, TitleCheck::WhenGiven);
}

TEST(PdfCarving, TitlesDatesAndLimits)
{
    const QByteArray titled = Document("/Title (Annual Budget) /CreationDate (D:20120517143005Z)");
    const QByteArray dated = Document("/Title (Abc) /CreationDate (D:20120517143005Z)");
    const QByteArray longTitle = Document("/Title (" + QByteArray(80, 'x') + ")");
    const QByteArray drawing = Document("/Title (Drawing Title)", "3 0 obj\n<< /Metadata 4 0 R >>\nendobj\n");
    QByteArray bare = "%PDF-1.4\n" + QByteArray(1100000, ' ') + "\n%%EOF\n";
    ExpectFinds({
                    {"title", titled, Size(titled), "PDF", "Annual Budget"},
                    // A title of three characters is refused; the date is taken.
                    {"date", dated, Size(dated), "PDF", "05-17-2012 14-30-05"},
                    {"title cut to 63 bytes", longTitle, Size(longTitle), "PDF", QString(63, 'x')},
                    {"metadata near the start", drawing, Size(drawing), "AI", "Drawing Title"},
                    {"no stream or linearization", bare, 13 + 512 * 2048 + 50, "PDF", QString()},
                },
                {74, 77}, 75, TitleCheck::WhenGiven);
}
