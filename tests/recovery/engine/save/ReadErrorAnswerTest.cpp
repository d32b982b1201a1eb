// The answers to the bad-sector question, on a FAT volume whose files have
// unreadable sectors (the tests' failing source): what each answer writes and
// how the save's end counts it, every file checked against icat.
#include "FailingSource.h"
#include "FatSaveFixture.h"
#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/fat/FatTestVolume.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int kSector = 512;

// Every file under the destination's "#Root", by lower-case path.
QStringList WrittenPaths(const QString& destination)
{
    QStringList paths;
    const QString root = destination + QStringLiteral("/#Root/");
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        paths << it.next().mid(root.size()).toLower();
    paths.sort();
    return paths;
}

} // namespace

TEST_F(FatSave, EachAnswerToTheBadSectorQuestionWritesAndCountsWhatItSays)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const auto listing = FatFlsListing(image);
    const auto icat = LiveFilesByIcat(image);
    // Three files of several sectors: one whose first sector fails (nothing of
    // it reads before the question), two whose second does.
    QStringList damaged;
    std::set<quint64> bad;
    QMap<QString, int> badOffset;   // path -> byte of the file that cannot be read
    for (auto it = listing.cbegin(); it != listing.cend() && damaged.size() < 3; ++it) {
        if (it->deleted || !it->kind.startsWith(QLatin1Char('r')) || it->size < 4 * kSector)
            continue;
        const QList<qint64> sectors = IstatSectors(image, it->inode);
        const int index = damaged.isEmpty() ? 0 : 1;
        if (sectors.size() < 4)
            continue;
        damaged << it.key();
        bad.insert(quint64(sectors[index]));
        badOffset.insert(it.key(), index * kSector);
    }
    ASSERT_EQ(damaged.size(), 3) << "fixture fat16.img";
    QStringList live;   // every live file of the volume, empty ones too
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        if (!it->deleted && it->kind.startsWith(QLatin1Char('r')))
            live << it.key();
    live.sort();

    FailingSource source(image, [&bad](quint64 s) { return bad.count(s) != 0; });
    ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
    Scan(source.path(), false);

    const struct Case {
        const char* name;
        int reply;   // the button: 10 Continue, 20 Ignore
        bool forAll;
        int questions;
    } cases[] = {
        {"Continue", 10, false, 3},
        {"Continue, for all files", 10, true, 1},
        {"Ignore", 20, false, 3},
        {"Ignore, for all files", 20, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ignore = c.reply == 20;
        int asked = 0;
        SaveHooks hooks;
        hooks.readError = [&](int* reply, int* forAll) {
            ++asked;
            *forAll = c.forAll ? 1 : 0;
            *reply = c.reply + (c.forAll ? 1 : 0);
        };
        TempDir dest;
        QSavingFilesThread saving;
        const quint32 marked = MarkLiveFiles();
        ASSERT_EQ(marked, quint32(live.size()));
        RunSave(saving, dest.path(), marked, hooks);
        EXPECT_EQ(asked, c.questions);

        // The files written: every live file, less those skipped at the question.
        QStringList expected = live;
        if (ignore)
            for (const QString& path : damaged)
                expected.removeAll(path);
        EXPECT_EQ(WrittenPaths(dest.path()), expected);
        const auto saved = SavedByLowerPath(dest.path());
        for (const QString& path : expected) {
            QByteArray want = icat.value(path);
            if (damaged.contains(path))
                want.replace(badOffset[path], kSector, QByteArray(kSector, '\0'));
            EXPECT_TRUE(saved.value(path) == want) << path.toStdString();
        }

        const quint32 whole = quint32(live.size() - damaged.size());
        EXPECT_EQ(saving.SavedFiles(), whole);
        EXPECT_EQ(saving.IncompleteFiles(), ignore ? 0u : 3u);
        EXPECT_EQ(saving.FailedFiles(), ignore ? 3u : 0u);
        EXPECT_EQ(saving.SkippedFiles(), 0u);
        EXPECT_FALSE(saving.AllSaved());
        QStringList notes;
        for (const QString& path : damaged)
            notes << (ignore ? QStringLiteral("#root/%1: Sector %2 could not be read and \"Ignore\" was chosen: nothing of "
                                              "it was written.")
                                   .arg(path)
                                   .arg(quint64(IstatSectors(image, listing[path].inode)[badOffset[path] / kSector]))
                             : QStringLiteral("#root/%1: Some of its sectors could not be read; zeros stand in their place.")
                                   .arg(path));
        QStringList said = saving.FailureNotes();
        for (QString& note : said)
            note = note.section(QLatin1String(": "), 0, 0).toLower() + QLatin1String(": ") + note.section(QLatin1String(": "), 1);
        said.sort();
        notes.sort();
        EXPECT_EQ(said.join(QLatin1Char('\n')).toStdString(), notes.join(QLatin1Char('\n')).toStdString());
    }
}
