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
// them. Its PostScript has no Illustrator comments, so it is plain PostScript.
TEST(PostScriptCarving, GhostscriptSamples)
{
    const QByteArray ps = DocSample("gs.ps");
    const QByteArray eps = DocSample("gs.eps");
    ASSERT_LT(At(ps, "(%%EOF)"), Size(ps) - 6);
    ASSERT_LT(At(eps, "showpage", 15), Size(eps) - 6);
    ASSERT_TRUE(ps.endsWith("\n%%EOF\n") && eps.endsWith("\n%%EOF\n"));
    ASSERT_EQ(ps.indexOf("%AI"), -1);
    const QString date = QStringLiteral("D:20120517143005Z00'00'\n");
    ExpectFinds({{"ps", ps, Size(ps), "PS", QString()}, {"eps", eps, Size(eps), "EPS", date}}, {}, 158);
    ExpectFinds({{"ps at level 3.0", ps, Size(ps), "PS", QString()}}, {158}, 159);
    ExpectFinds({{"ps is not an Illustrator document", ps, 0, "", QString()}}, {80}, 164);
}

TEST(PostScriptCarving, LevelSearches)
{
    const QByteArray level2 = "%!PS-Adobe-2.0\n%%Pages: 1\n%%Title: x\nstuff\n%EOF\n\nmore\n%EOF\n";
    const QByteArray level2Pages = "%!PS-Adobe-2.0\nshow\n%%Pages: 1\nno further comment after the count\n";
    const QByteArray level31 = "%!PS-Adobe-3.1\r\nbody\r\n%%EOF\r\n";
    const QByteArray level30 = "%!PS-Adobe-3.0\nbody\n%%EOF\n";
    // An end mark that the program's code quotes, or that does not start a line, is passed over.
    const QByteArray level2Quoted = "%!PS-Adobe-2.0\n/e (%EOF) def\nx %%EOF\n%%EOF\r\n";
    const QByteArray level31Quoted = "%!PS-Adobe-3.1\r\n/e (%%EOF) def\r\n%%EOF\r\n";
    const QByteArray level30Quoted = "%!PS-Adobe-3.0\n/e (%%EOF) def % %EOF\n%%EOF\n";
    const QByteArray level30CrLf = "%!PS-Adobe-3.0\r\nbody\r\n%%EOF\r\n";
    const QByteArray level30NoEnd = "%!PS-Adobe-3.0\n/e (%%EOF) def\n";
    const QByteArray epsf = "%!PS-Adobe-3.0 EPSF-3.0\nbody\n%%EOF\n";
    ExpectFinds({
                    // A "%EOF" before a blank line is not the end; the file ends with the mark's line.
                    {"level 2.0", level2, Size(level2), "PS", QString()},
                    {"level 2.0, quoted marks", level2Quoted, Size(level2Quoted), "PS", QString()},
                    {"level 3.1, quoted mark", level31Quoted, Size(level31Quoted), "PS", QString()},
                    {"level 3.0, quoted marks", level30Quoted, Size(level30Quoted), "PS", QString()},
                    {"level 3.0, CR LF end line", level30CrLf, Size(level30CrLf), "PS", QString()},
                    {"level 2.0 page count", level2Pages, At(level2Pages, "Pages: 1") + 11, "PS", QString()},
                    {"level 3.1", level31, At(level31, "%EOF") + 6, "PS", QString()},
                    {"level 3.0", level30, At(level30, "%EOF") + 5, "PS", QString()},
                    {"EPSF is not plain PostScript", epsf, 0, "", QString()},
                    {"unknown level", "%!PS-Adobe-1.5\n%%EOF\n", 0, "", QString()},
                    // Last, so that no later sample's end line follows it.
                    {"level 3.0, only a quoted mark", level30NoEnd, 0, "", QString()},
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
    const QByteArray data = "%!PS-Adobe-3.0\n%%Creator: test\n%AI5_FileFormat 3.0\n%%BeginData: 24 Binary Bytes\n"
                            "0123456789%%EOF78901234\n%%EndData\nshowpage\n%%EOF\n";
    // The setup section is walked to its end, past the end comment it quotes.
    const QByteArray setup = "%!PS-Adobe-3.0\n%%Creator: test\n%%AI8_CreatorVersion: 8.0\n%%BeginProlog\n"
                             "%%EndProlog\n%%BeginSetup\n"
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

// The Illustrator type takes only documents whose header comments name their
// Illustrator format version; other PostScript goes to the plain type.
TEST(PostScriptCarving, IllustratorNeedsItsHeaderComments)
{
    const QByteArray body = "%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\npage\n%%EOF\n";
    const QByteArray ai3 = "%!PS-Adobe-3.0\n%%Title: (Map.ai)\n%AI3_ColorUsage: Color\n%%EndComments\n" + body;
    const QByteArray ai8 = "%!PS-Adobe-3.0\r\n%%AI8_CreatorVersion: 8.0\r\n%%EndComments\r\n" + body;
    const QByteArray plain = "%!PS-Adobe-3.0\n%%Creator: test\n%%EndComments\n" + body;
    const QByteArray inText = "%!PS-Adobe-3.0\n%%Title: (x %AI5_FileFormat 3)\n%%EndComments\n" + body;
    const QByteArray noVersion = "%!PS-Adobe-3.0\n%AIColorUsage: Color\n%%EndComments\n" + body;
    const QByteArray afterHeader = "%!PS-Adobe-3.0\n%%EndComments\n%AI5_FileFormat 3\n" + body;
    const QList<ExpectedFind> alone = {
        {"version 3 comment", ai3, Size(ai3), "AI", "Map"},
        {"version 8 comment, CR LF", ai8, Size(ai8), "AI", QString()},
        {"no Illustrator comment", plain, 0, "", QString()},
        {"comment inside a line", inText, 0, "", QString()},
        {"comment without a version", noVersion, 0, "", QString()},
        {"comment after the header", afterHeader, 0, "", QString()},
    };
    ExpectFinds(alone, {80}, 165);
    // With every shipped type the others are plain PostScript, whole.
    QList<ExpectedFind> all = alone;
    for (ExpectedFind& c : all) {
        if (c.length == 0)
            c = {c.what, c.bytes, Size(c.bytes), "PS", QString()};
    }
    ExpectFinds(all, {}, 166);
}
