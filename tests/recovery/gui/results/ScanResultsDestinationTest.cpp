// The results window's destination check on a disk of two partitions, with
// the drive records as drive discovery makes them: each volume's record names
// the whole disk as its device and its partition by its name.
#include "ScopeGuards.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ScanResults.h"
#include "ui/ModalQuestion.h"
#include "ui/PathText.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/mount.h>

namespace {

// The caller must hold DriveListLock. The record belongs to the drive list once appended, and the
// returned pointer is good until FreeDriveList.
Drive* AddRecord(quint32 id, quint32 parent, const QString& devicePath, const QString& bsdName)
{
    auto* d = new Drive();
    d->dwId = id;
    d->dwParentId = parent;
    d->dwKind = 1;
    d->dwSectorSize = 512;
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, devicePath);
    SetTextField(d->BsdName, sizeof d->BsdName, 23, bsdName.toLatin1());
    AppendToDriveList(d);
    return d;
}

// The destination lies on the second partition. Scanning the first one brings a warning that the
// user's button decides; scanning the second, or the whole disk that contains it, is refused.
TEST(ScanResultsDestination, AnotherPartitionOfTheScannedDiskIsWarnedOfTheVolumeItselfRefused)
{
    // Declared first and so released last, after the unmount, the detaching of the loop device and
    // the removal of the folder.
    LoopDeviceLock lock;
    TempDir dir;
    const QString image = dir.file(QStringLiteral("disk.img"));
    // The first partition covers sectors 2048 to 22527, as 2048 + 20480 = 22528 is where the
    // second starts; that one takes the rest of the disk.
    const QString made =
        MakePartitionedImage(image, 40, "label: dos\nstart=2048, size=20480, type=c\nstart=22528, type=83\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    AttachedLoop loop(image);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    bool ok = false;
    RunHost(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), loop.node() + QStringLiteral("p2")}, &ok);
    ASSERT_TRUE(ok) << "mkfs.ext4 is missing or failed";
    const QString mountPoint = dir.file(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    ASSERT_EQ(::mount((loop.node() + QStringLiteral("p2")).toUtf8().constData(), mountPoint.toUtf8().constData(),
                      "ext4", 0, nullptr),
              0)
        << "mounting the test volume needs root and ext4: " << std::strerror(errno);
    // Declared after the loop and the folder, so it runs before both are taken down, also when a
    // later ASSERT leaves the test early.
    AtExit unmount([&mountPoint] { ::umount(mountPoint.toUtf8().constData()); });
    const QString destination = mountPoint + QStringLiteral("/saved");
    ASSERT_TRUE(QDir().mkpath(destination));

    // Stays empty if no medium has the loop's node, which the check of its name below reports.
    BlockMedium whole;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == loop.node())
            whole = m;
    ASSERT_FALSE(whole.bsdName.isEmpty()) << "the loop disk is not among the media";
    const QList<BlockMedium> parts = ListPartitions(whole);
    ASSERT_EQ(parts.size(), 2);
    const QString disk = QStringLiteral("/dev/r") + whole.bsdName;
    // The index is the source number in the cases: 0 the whole disk, 1 the first partition, 2 the
    // second. All three share one device path, so only the partition name and the ids tell them
    // apart.
    Drive* records[3] = {};
    {
        QMutexLocker list(&DriveListLock());
        records[0] = AddRecord(100, 0, disk, whole.bsdName);
        records[1] = AddRecord(101, 100, disk, parts[0].bsdName);
        records[2] = AddRecord(102, 100, disk, parts[1].bsdName);
    }
    // Runs after the window and the scoped current drive of the block below have ended, so neither
    // outlives the records.
    AtExit freeRecords([] {
        QMutexLocker list(&DriveListLock());
        FreeDriveList();
    });

    const struct {
        int source;
        const char* button;
        bool allowed;
        const char* told;
    } cases[] = {
        {1, "ProceedButton", true, "The destination you have chosen is on the same source drive as source."},
        {1, "CancelButton", false, "The destination you have chosen is on the same source drive as source."},
        {2, "ProceedButton", false, "Source and destination volume are same."},
        {0, "ProceedButton", false, "Source and destination volume are same."},
    };
    {
        ScanResults window(nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.source);
            QStringList shown;
            // The answerer refers to variables of this round, so it must be removed before they
            // go; noAnswerer does that at the end of each round, even after a failed ASSERT.
            SetModalAnswerer([&](QDialog& dialog) {
                // Path marks and line breaks are taken out so that the plain wording can be
                // compared.
                if (auto* text = dialog.findChild<QTextEdit*>())
                    shown << WithoutPathMarks(text->toPlainText()).simplified();
                // The refusal has no Proceed or Cancel button, so the answer falls back to
                // OkButton there.
                const char* name = dialog.findChild<QAbstractButton*>(QLatin1String(c.button)) ? c.button : "OkButton";
                if (auto* button = dialog.findChild<QAbstractButton*>(QLatin1String(name)))
                    button->click();
                // The clicked button sets the result, so the check gets what a user's press would
                // have given it.
                return dialog.result();
            });
            AtExit noAnswerer([] { SetModalAnswerer({}); });
            ScopedValue<Drive*> current(App().m_pCurrentDrive, records[c.source]);
            EXPECT_EQ(window.CheckRecoveryDestination(destination), c.allowed);
            // Exactly one dialog must have appeared; the ASSERT also keeps first() from being
            // called on an empty list.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown.first().startsWith(QLatin1String(c.told))) << shown.first().toStdString();
        }
    }
}

// What a scan of an MBR partition keeps of its source, once the disk came back
// on another loop device where its partition has no device node: the record
// names the disk where it is now and the partition by its old name. The check
// compares the volume's disk; only a source that cannot be opened at all is
// "cannot be checked", and the text names it.
TEST(ScanResultsDestination, ALoadedMbrVolumeWhoseDiskCameBackElsewhereIsCheckedByItsDisk)
{
    LoopDeviceLock lock;
    TempDir dir;
    const QString image = dir.file(QStringLiteral("mbr.img"));
    const QString made = MakePartitionedImage(image, 24, "label: dos\nstart=2048, type=c\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    // Gives the disk name for a loop node, or an empty string when the node is not among the
    // media.
    const auto diskOf = [](const QString& node) {
        for (const BlockMedium& m : ListWholeMedia())
            if (m.node == node)
                return m.bsdName;
        return QString();
    };
    QString oldPartition;
    QString oldNode;
    {
        // The block only learns the old names; at its end the image is detached, and its loop
        // device is free again.
        AttachedLoop first(image);
        ASSERT_TRUE(first.error().isEmpty()) << first.error().toStdString();
        oldNode = first.node();
        oldPartition = diskOf(first.node()) + QStringLiteral("s1");
    }
    const QString filler = dir.file(QStringLiteral("filler.img"));
    ASSERT_TRUE(MakePartitionedImage(filler, 8, "label: dos\n").isEmpty());
    // The filler takes up the device just freed, so the image has to land on another one. It must
    // stay attached for the rest of the test.
    AttachedLoop taken(filler, false);
    AttachedLoop again(image);
    ASSERT_TRUE(again.error().isEmpty()) << again.error().toStdString();
    // On the same device the old partition name would still fit, and the test would prove nothing.
    ASSERT_NE(again.node(), oldNode) << "the disk came back on the same loop device";
    // With its node gone the partition cannot be opened by itself; only the whole disk is left to
    // compare.
    ASSERT_TRUE(QFile::remove(again.node() + QStringLiteral("p1"))) << "could not take the partition node away";
    const QString disk = QStringLiteral("/dev/r") + diskOf(again.node());

    Drive* moved = nullptr;
    Drive* missing = nullptr;
    {
        QMutexLocker list(&DriveListLock());
        // The device path is the new one and the partition name the old one, so the two name
        // different disks. No record with the parent id 300 is in the list.
        moved = AddRecord(301, 300, disk, oldPartition);
        missing = AddRecord(302, 300, QStringLiteral("/dev/rdisk987"), QStringLiteral("disk987s1"));
    }
    AtExit freeRecords([] {
        QMutexLocker list(&DriveListLock());
        FreeDriveList();
    });
    const QString destination = dir.file(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(destination));
    {
        ScanResults window(nullptr);
        QStringList shown;
        // Every dialog is accepted here, so the refusal expected below has to come from the check
        // and not from the answer.
        SetModalAnswerer([&](QDialog& dialog) {
            if (auto* text = dialog.findChild<QTextEdit*>())
                shown << WithoutPathMarks(text->toPlainText()).simplified();
            return int(QDialog::Accepted);
        });
        AtExit noAnswerer([] { SetModalAnswerer({}); });
        // Also restores the pointer after the plain assignment to missing further down, before the
        // records are freed.
        ScopedValue<Drive*> current(App().m_pCurrentDrive, moved);
        // The folder is not on the loop disk, so the check passes without a dialog, although the
        // old partition name leads nowhere.
        EXPECT_TRUE(window.CheckRecoveryDestination(destination));
        EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
        // Emptied so that the count below covers the second check alone.
        shown.clear();
        App().m_pCurrentDrive = missing;
        EXPECT_FALSE(window.CheckRecoveryDestination(destination));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("/dev/rdisk987 could not be opened"))) << shown[0].toStdString();
    }
}

} // namespace
