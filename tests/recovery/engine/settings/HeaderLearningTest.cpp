#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/HeaderLearning.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"
#include "TestSupport.h"
#include "recovery/engine/fs/carving/CarvingPass.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Sixteen bytes that no other call with another sample number shares at any
// offset, none of them zero.
QByteArray Unique(int sample)
{
    QByteArray head(kSampleHeadSize, 0);
    for (int j = 0; j < kSampleHeadSize; ++j)
        head[j] = static_cast<char>((sample * 16 + j) % 255 + 1);
    return head;
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

struct LearnCase {
    const char* what;
    QList<QByteArray> heads;
    bool found;
    QByteArray bytes;
    int offset;
};

QList<QByteArray> Heads(int count, const std::function<QByteArray(int)>& make)
{
    QList<QByteArray> heads;
    for (int i = 0; i < count; ++i)
        heads.append(make(i));
    return heads;
}

// The windows are tried sample by sample, longest first, from offset 0; the
// first one that 70 % of the heads (rounded down) share wins.
TEST(HeaderLearning, FindCommonHeader)
{
    // Byte j of these is j + 9: no byte of Unique() at the same offset.
    QByteArray shared(kSampleHeadSize, 0);
    for (int j = 0; j < kSampleHeadSize; ++j)
        shared[j] = static_cast<char>(j + 9);
    const QByteArray zeroes(kSampleHeadSize, 0);
    const QList<LearnCase> cases = {
        {"ten identical heads", Heads(10, [&](int) { return shared; }), true, shared.left(8), 0},
        {"zero bytes 0-7, one shared byte 8", Heads(10, [&](int i) {
             QByteArray h = Unique(i);
             h.replace(0, 9, QByteArray(8, 0) + char(0x5A));
             return h;
         }), true, QByteArray(7, 0) + char(0x5A), 1},
        {"three strangers, then seven alike", Heads(10, [&](int i) { return i < 3 ? Unique(i) : shared; }),
         true, shared.left(8), 0},
        {"the first sample's short window wins over a longer later one", Heads(10, [&](int i) {
             if (i == 0) {
                 QByteArray h = Unique(20);
                 h.replace(13, 3, Bytes({0xA1, 0xA2, 0xA3}));
                 return h;
             }
             QByteArray h = shared.left(8) + Unique(i).mid(8);
             if (i <= 6)
                 h.replace(13, 3, Bytes({0xA1, 0xA2, 0xA3}));
             return h;
         }), true, Bytes({0xA1, 0xA2, 0xA3}), 13},
        {"six alike of ten", Heads(10, [&](int i) { return i < 6 ? shared : Unique(i); }), false, {}, 0},
        {"all zero", Heads(10, [&](int) { return zeroes; }), false, {}, 0},
        {"eight alike of twelve", Heads(12, [&](int i) { return i < 8 ? shared : Unique(i); }), true,
         shared.left(8), 0},
        {"seven alike of twelve", Heads(12, [&](int i) { return i < 7 ? shared : Unique(i); }), false, {}, 0},
    };
    for (const LearnCase& c : cases) {
        CommonHeader found;
        EXPECT_EQ(FindCommonHeader(c.heads, &found), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(found.bytes.toHex(' '), c.bytes.toHex(' ')) << c.what;
            EXPECT_EQ(found.offset, c.offset) << c.what;
        }
    }
}

QString WriteSample(const TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Files are taken when they are larger than 256 bytes, not yet listed (by
// content), regular and of the samples' extension.
TEST(HeaderLearning, FilterNewSamples)
{
    TempDir dir;
    const QByteArray body(300, 'x');
    QStringList samples{WriteSample(dir, "a.dat", body + "a")};
    QStringList selected{
        WriteSample(dir, "small.dat", QByteArray(200, 'y')),
        WriteSample(dir, "copy.dat", body + "a"),
        WriteSample(dir, "other.txt", body + "b"),
        WriteSample(dir, "exact.dat", QByteArray(256, 'z')),
        dir.path(),
        WriteSample(dir, "b.dat", body + "b"),
        WriteSample(dir, "b2.dat", body + "b"),
    };
    SampleReport report;
    const QStringList accepted = FilterNewSamples(selected, &samples, &report);
    EXPECT_EQ(accepted, QStringList{dir.file("b.dat")});
    EXPECT_EQ(samples.size(), 2);
    EXPECT_TRUE(report.extensionMismatch);
    EXPECT_TRUE(report.alreadyListed);
    EXPECT_TRUE(report.tooSmall);
    EXPECT_FALSE(report.bundle);

    // A first file of another extension is refused; later ones of the samples' are taken.
    QStringList more{WriteSample(dir, "c.txt", body + "c"), WriteSample(dir, "d.dat", body + "d")};
    FilterNewSamples(more, &samples, &report);
    EXPECT_EQ(samples.size(), 3);
    EXPECT_TRUE(report.extensionMismatch);
    EXPECT_FALSE(report.alreadyListed || report.tooSmall);

    EXPECT_TRUE(SameFileContents(dir.file("copy.dat"), dir.file("a.dat")));
    EXPECT_FALSE(SameFileContents(dir.file("b.dat"), dir.file("a.dat")));
    EXPECT_FALSE(SameFileContents(dir.file("b.dat"), dir.file("missing.dat")));
}

// Fewer readable samples than the minimum learn nothing, whatever they share.
TEST(HeaderLearning, TooFewReadableSamples)
{
    TempDir dir;
    QStringList samples;
    for (int i = 0; i < kMinLearningSamples; ++i)
        samples << dir.file(QStringLiteral("gone%1.dat").arg(i));
    samples[0] = WriteSample(dir, "only.dat", QByteArray(400, 'q'));
    CommonHeader found;
    int readable = -1;
    EXPECT_EQ(LearnSignature(samples, &found, &readable), LearnResult::TooFewSamples);
    EXPECT_EQ(readable, 1);
}

// Ten short WAV files of different lengths: their RIFF sizes (bytes 4-7, little
// endian) differ in the two low bytes only, so the first window all of them
// share is the two zero high bytes and "WAVEfm" at offset 6. The learned type
// is appended as the first user type and the next deep scan's carving finds a
// WAV by it, sized by its average.
TEST(HeaderLearning, LearnsFromRealSamplesAndTheNextDeepScanCarves)
{
    TempDir dir;
    QStringList samples;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.file(QStringLiteral("tone%1.wav").arg(i));
        bool ok = false;
        RunHost(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                                        QStringLiteral("-b"), QStringLiteral("16"), path,
                                        QStringLiteral("synth"), QString::number(0.1 + 0.01 * i),
                                        QStringLiteral("sine"), QString::number(300 + 50 * i)}, &ok);
        ASSERT_TRUE(ok) << "sox is needed to make the sample WAV files";
        samples << path;
    }
    SampleReport report;
    QStringList taken;
    ASSERT_EQ(FilterNewSamples(samples, &taken, &report).size(), 10);

    CommonHeader found;
    int readable = 0;
    ASSERT_EQ(LearnSignature(taken, &found, &readable), LearnResult::Found);
    EXPECT_EQ(found.bytes, QByteArray("\0\0WAVEfm", 8));
    EXPECT_EQ(found.offset, 6);

    GlobalApp app;
    app.strHeaderFilePath = dir.file("HeaderFile.cfg");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SALVORA_HEADER_FILE), app.strHeaderFilePath));
    app.LoadHeaderFile();
    const FileTypeRecord rec = MakeUserFileType(QStringLiteral("wav Files"), QStringLiteral("wav"), 5, 64,
                                                found.offset, found.bytes);
    ASSERT_TRUE(AppendHeaderRecord(app, rec));
    ASSERT_TRUE(app.m_pFileTypeListEnd);
    EXPECT_EQ(app.m_pFileTypeListEnd->bTypeId, 236);

    // The user keeps only the new type selected.
    for (FileTypeRecord* r = app.m_pFileTypeList; r; r = r->pNext)
        r->bSelected = r->bBuiltIn ? 0 : 1;
    BuildSelectedFileTypeList(app);

    QFile wav(samples[3]);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const PlacedSamples placed = PlaceSamples(dir.file("image.bin"), {wav.readAll()}, 46, 512, 64 * 1024);
    const QList<CarvedFind> finds = CarveImage(placed.path, CurrentSelectedFileTypes(app));
    const CarvedFind* find = FindAtSector(finds, placed.sectors[0]);
    ASSERT_TRUE(find) << "the learned type was not carved";
    EXPECT_EQ(find->typeId, 236);
    EXPECT_EQ(find->length, 64u * 1024u);
}

} // namespace
