#include "CarvingPass.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The EPS type with the DOS wrapper's signature, so that its own wrapper
// branch is tried (the shipped EPS records start with the PostScript text).
SelectedFileTypesPtr DosWrapperAsEps()
{
    auto types = std::make_shared<SelectedFileTypes>(*ShippedTypes({78}));
    StoredFileType& r = types->records.front();
    std::memcpy(r.Signature, "\xC5\xD0\xD3\xC6", 4);
    r.bSignatureLength = 4;
    types->records.push_back(ShippedTypes({78})->records.front());
    return types;
}

quint64 Size(const QByteArray& bytes)
{
    return static_cast<quint64>(bytes.size());
}

quint64 At(const QByteArray& bytes, const char* text, int from = 0)
{
    const int at = bytes.indexOf(text, from);
    return at < 0 ? 0 : static_cast<quint64>(at);
}

// A DOS EPS wrapper: the PostScript section and an optional TIFF preview.
QByteArray DosEps(const QByteArray& postScript, int tiffBytes, bool tiffFirst)
{
    QByteArray b(30, 0);
    std::memcpy(b.data(), "\xC5\xD0\xD3\xC6", 4);
    const QByteArray tiff(tiffBytes, 'T');
    const quint32 psAt = tiffFirst ? 30 + tiffBytes : 30;
    const quint32 tiffAt = tiffBytes == 0 ? 0 : tiffFirst ? 30 : 30 + postScript.size();
    qToLittleEndian<quint32>(psAt, b.data() + 4);
    qToLittleEndian<quint32>(postScript.size(), b.data() + 8);
    qToLittleEndian<quint32>(tiffAt, b.data() + 20);
    qToLittleEndian<quint32>(tiffBytes, b.data() + 24);
    return tiffFirst ? b + tiff + postScript : b + postScript + tiff;
}

} // namespace

// Ghostscript's PostScript and EPS output carve whole: their prologs quote
// "(%%EOF)" and call "showpage" long before the end-of-file line that ends
// them. The level search still ends at the first "%EOF" it meets.
TEST(PostScriptCarving, GhostscriptSamples)
{
    const QByteArray ps = DocSample("gs.ps");
    const QByteArray eps = DocSample("gs.eps");
    ASSERT_LT(At(ps, "(%%EOF)"), Size(ps) - 6);
    ASSERT_LT(At(eps, "showpage", 15), Size(eps) - 6);
    ASSERT_TRUE(ps.endsWith("\n%%EOF\n") && eps.endsWith("\n%%EOF\n"));
    const QString date = QStringLiteral("D:20120517143005Z00'00'\n");
    ExpectFinds({{"ps as Illustrator", ps, Size(ps), "AI", date}, {"eps", eps, Size(eps), "EPS", date}}, {}, 158);
    ExpectFinds({{"ps at level 3.0", ps, At(ps, "%EOF", 12) + 5, "PS", QString()}}, {158}, 159);
}

TEST(PostScriptCarving, LevelSearches)
{
    const QByteArray level2 = "%!PS-Adobe-2.0\n%%Pages: 1\n%%Title: x\nstuff\n%EOF\n\nmore\n%EOF\n";
    const QByteArray level2Pages = "%!PS-Adobe-2.0\nshow\n%%Pages: 1\nno further comment after the count\n";
    const QByteArray level31 = "%!PS-Adobe-3.1\r\nbody\r\n%%EOF\r\n";
    const QByteArray level30 = "%!PS-Adobe-3.0\nbody\n%%EOF\n";
    const QByteArray epsf = "%!PS-Adobe-3.0 EPSF-3.0\nbody\n%%EOF\n";
    ExpectFinds({
                    // A "%EOF" before a blank line is not the end.
                    {"level 2.0", level2, At(level2, "%EOF\n", At(level2, "more")) + 7, "PS", QString()},
                    {"level 2.0 page count", level2Pages, At(level2Pages, "Pages: 1") + 11, "PS", QString()},
                    {"level 3.1", level31, At(level31, "%EOF") + 6, "PS", QString()},
                    {"level 3.0", level30, At(level30, "%EOF") + 5, "PS", QString()},
                    {"EPSF is not plain PostScript", epsf, 0, "", QString()},
                    {"unknown level", "%!PS-Adobe-1.5\n%%EOF\n", 0, "", QString()},
                },
                {158}, 160);
}

TEST(PostScriptCarving, EncapsulatedAndIllustrator)
{
    const QByteArray section = "%!PS-Adobe-3.0 EPSF-3.0\n%%Title: Logo.eps\n%%EndComments\nshowpage\n%%EOF\n";
    const QByteArray titled = "%!PS-Adobe-3.0 EPSF-3.0\n%%Title: (Poster)\n%%Creator: me\nbody\n%%EOF\n";
    const QByteArray titledCrLf = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%Title: (Poster)\r\n%%Creator: me\r\nbody\r\n%%EOF\r\n";
    // Without an end-of-file line the first "showpage" ends the file.
    const QByteArray noEofLine = "%!PS-Adobe-3.0 EPSF-3.0\nbody showpage\nrest of the page data\n";
    // Embedded data may hold any bytes: it is skipped by its declared count.
    const QByteArray data = "%!PS-Adobe-3.0\n%%Creator: test\n%%BeginData: 24 Binary Bytes\n"
                            "0123456789%%EOF78901234\n%%EndData\nshowpage\n%%EOF\n";
    // The setup section is walked to its end, past the end comment it quotes.
    const QByteArray setup = "%!PS-Adobe-3.0\n%%Creator: test\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n"
                             "(%%EOF) pop\nBegin_NonPrinting\n_BeginGradient\n<\n" +
                             QByteArray(80, 'A') + "\n" + QByteArray(80, 'B') +
                             "\n>\n_EndGradient\nEnd_NonPrinting\n%%EndSetup\npage\n%%EOF\n";
    ExpectFinds({
                    {"dos eps, tiff first", DosEps(section, 300, true), 30 + 300 + Size(section), "EPS", "Logo"},
                    {"dos eps, no preview", DosEps(section, 0, false), 30 + Size(section), "EPS", "Logo"},
                    {"dos eps, tiff after", DosEps(section, 200, false), 30 + Size(section) + 200, "EPS", "Logo"},
                    {"epsf 3.0 title in parentheses", titled, Size(titled), "EPS", "Poster)\n"},
                    {"epsf 3.0, CR LF end line", titledCrLf, Size(titledCrLf), "EPS", "Poster)\r\n"},
                    {"epsf 3.0, no end line: first showpage", noEofLine, At(noEofLine, "showpage") + 11, "EPS",
                     QString()},
                },
                DosWrapperAsEps(), 161);
    ExpectFinds({
                    {"dos eps needs a preview", DosEps(section, 0, false), 0, "", QString()},
                    {"dos eps with a preview", DosEps(section, 100, false), 30 + Size(section) + 100, "EPS",
                     QString()},
                },
                {168}, 162);
    ExpectFinds({
                    {"begin data skipped", data, Size(data), "AI", QString()},
                    {"gradient hex lines", setup, Size(setup), "AI", QString()},
                },
                {80}, 163);
}
