#include "CarvingPass.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

quint64 At(const QByteArray& bytes, const char* text)
{
    return static_cast<quint64>(bytes.indexOf(text));
}

quint64 LastAt(const QByteArray& bytes, const char* text)
{
    return static_cast<quint64>(bytes.lastIndexOf(text));
}

// A small document: one stream of direct length, then an information dictionary.
QByteArray Document(const QByteArray& info, const QByteArray& head = QByteArray())
{
    return "%PDF-1.4\n" + head + "1 0 obj\n<< /Length 10 >>\nstream\n0123456789\nendstream\nendobj\n2 0 obj\n<< " +
           info + " >>\nendobj\ntrailer\n<< /Info 2 0 R >>\n%%EOF\n";
}

} // namespace

// Files of LibreOffice, ghostscript and qpdf: documents end 57 bytes after
// their first end-of-file comment, a linearized file 51 bytes after its
// declared length, or 58 after the start of its last update's comment.
TEST(PdfCarving, WriterSamples)
{
    const QByteArray office = DocSample("lo-doc.pdf");
    const QByteArray gs = DocSample("gs.pdf");
    const QByteArray linearized = DocSample("linearized.pdf");
    const QByteArray updated = linearized +
                               "7 0 obj\n<< /Producer (update) >>\nendobj\nxref\n7 1\n0000002859 00000 n \n"
                               "trailer\n<< /Size 8 /Prev 2661 >>\nstartxref\n2900\n%%EOF\n";
    ExpectFinds({
                    {"LibreOffice", office, At(office, "%%EOF") + 57, "PDF", QString()},
                    // Their metadata stands after the first sector: documents, not drawings.
                    {"ghostscript", gs, At(gs, "%%EOF") + 57, "PDF", "Carving Sample Title"},
                    {"linearized", linearized, static_cast<quint64>(linearized.size()) + 51, "PDF", QString()},
                    {"linearized and updated", updated, LastAt(updated, "%%EOF") + 58, "PDF", QString()},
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
                    {"title", titled, At(titled, "%%EOF") + 57, "PDF", "Annual Budget"},
                    // A title of three characters is refused; the date is taken.
                    {"date", dated, At(dated, "%%EOF") + 57, "PDF", "05-17-2012 14-30-05"},
                    {"title cut to 63 bytes", longTitle, At(longTitle, "%%EOF") + 57, "PDF", QString(63, 'x')},
                    {"metadata near the start", drawing, At(drawing, "%%EOF") + 57, "AI", "Drawing Title"},
                    {"no stream or linearization", bare, 13 + 512 * 2048 + 50, "PDF", QString()},
                },
                {74, 77}, 75, TitleCheck::WhenGiven);
}
