#include "TestSupport.h"
#include "recovery/engine/results/ListedEntry.h"
#include "recovery/engine/save/SaveTestSupport.h"

#include "platform/PrivateTemp.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/PreviewExtract.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString kImage = QStringLiteral("preview.iso");

} // namespace

TEST(PreviewExtract, SizeLimitsOfTheOpeners)
{
    const struct {
        quint64 bytes;
        PreviewSizeRule rule;
    } cases[] = {
        {1, PreviewSizeRule::Extract},
        {26214400, PreviewSizeRule::Extract},
        {26214401, PreviewSizeRule::Ask},
        {104857599, PreviewSizeRule::Ask},
        {104857600, PreviewSizeRule::Refuse},
        {~0ull, PreviewSizeRule::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(PreviewSizeRuleFor(c.bytes)), int(c.rule)) << c.bytes;
}

TEST(PreviewExtract, FileNamesTakeDashesForSpacesAndPassTheSanitiser)
{
    const struct {
        const char* name;
        bool keepSpaces;
        const char* expected;
    } cases[] = {
        {"My Photo.jpg", false, "My-Photo.jpg"},
        {"My Photo.jpg", true, "My Photo.jpg"},
        {"a/b c.png", false, "a_b-c.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewFileName(QString::fromUtf8(c.name), c.keepSpaces), QString::fromUtf8(c.expected)) << c.name;
    for (const char* hostile : {"..", ".", ""}) {
        const QString made = PreviewFileName(QString::fromUtf8(hostile), false);
        EXPECT_FALSE(made == QLatin1String("..") || made == QLatin1String(".") || made.isEmpty()) << hostile;
    }
}

TEST(PreviewExtract, FilesComeOutAsIcatReadsThemIntoAPrivateFolder)
{
    ScannedVolume v(kImage, true, false);
    const QString image = FixturePath(kImage);
    QMap<QString, QByteArray> expected = IcatFiles(image, v.start, QStringLiteral("Pictures"));
    expected.insert(IcatFiles(image, v.start, QStringLiteral("notes.txt")));
    expected.insert(IcatFiles(image, v.start, QStringLiteral("data.bin")));
    ASSERT_EQ(expected.size(), 6);

    const QString folder = PreviewScratchFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(folder).absolutePath(), PrivateWorkDir());
    QString previous;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        tagNTDIR* e = EntryAt(it.key());
        ASSERT_TRUE(e);
        const QString fileName = PreviewFileName(QFileInfo(it.key()).fileName(), false);
        PreviewExtraction extraction;
        const QString path = extraction.Extract(e, fileName);
        EXPECT_EQ(path, folder + QLatin1Char('/') + fileName);
        EXPECT_TRUE(FileContents(path) == it.value());
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{fileName});
        if (!previous.isEmpty() && previous != path) {
            EXPECT_FALSE(QFileInfo::exists(previous)) << "the next extraction clears the folder";
        }
        previous = path;
    }
    EXPECT_TRUE(QFileInfo::exists(previous)) << "the last file stays until the next extraction";
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(folder).permissions() & others, QFile::Permissions());
    EXPECT_EQ(QFileInfo(PrivateWorkDir()).permissions() & others, QFile::Permissions());

    PreviewExtraction extraction;
    EXPECT_TRUE(extraction.Extract(nullptr, QStringLiteral("x.png")).isEmpty());
    EXPECT_TRUE(extraction.Extract(EntryAt(QStringLiteral("notes.txt")), QString()).isEmpty());
}

TEST(PreviewExtract, ExtractionsOnTwoThreadsAreKeptApart)
{
    ScannedVolume v(kImage, true, false);
    const QString image = FixturePath(kImage);
    const QByteArray red = IcatFiles(image, v.start, QStringLiteral("Pictures/red.png")).value(QStringLiteral("Pictures/red.png"));
    const QByteArray data = IcatFiles(image, v.start, QStringLiteral("data.bin")).value(QStringLiteral("data.bin"));
    ASSERT_FALSE(red.isEmpty());
    ASSERT_FALSE(data.isEmpty());
    tagNTDIR* redEntry = EntryAt(QStringLiteral("Pictures/red.png"));
    tagNTDIR* dataEntry = EntryAt(QStringLiteral("data.bin"));
    ASSERT_TRUE(redEntry && dataEntry);

    std::atomic<int> wrong{0};
    auto work = [&](tagNTDIR* e, const QString& name, const QByteArray& bytes) {
        for (int i = 0; i < 20; ++i) {
            PreviewExtraction extraction;
            const QString path = extraction.Extract(e, name);
            if (FileContents(path) != bytes)
                ++wrong;
        }
    };
    std::thread a(work, redEntry, QStringLiteral("red.png"), red);
    std::thread b(work, dataEntry, QStringLiteral("data.bin"), data);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
