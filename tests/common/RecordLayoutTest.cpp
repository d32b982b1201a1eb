#include "common/DriveList.h"
#include "common/LogicalDriveInfo.h"
#include "common/StoredRecord.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/settings/FileTypeRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Byte ranges [offset, offset + 4) that hold pointer slots in each stored layout.
template <class Stored> std::vector<size_t> PointerSlots();
template <> std::vector<size_t> PointerSlots<StoredDrive>() { return {2575, 2674}; }
template <> std::vector<size_t> PointerSlots<StoredNTDIR>() { return {0, 4, 98, 102}; }
template <> std::vector<size_t> PointerSlots<StoredFileType>() { return {0, 4}; }
template <> std::vector<size_t> PointerSlots<StoredLogicalDrive>() { return {0}; }

template <class Stored> void ExpectRoundTrip()
{
    std::mt19937 rng(sizeof(Stored));
    QByteArray noise(sizeof(Stored), Qt::Uninitialized);
    for (char& c : noise)
        c = static_cast<char>(rng() | 1);   // no zero byte anywhere

    Stored rec;
    ASSERT_TRUE(LoadStoredBytes(noise.constData(), noise.size(), &rec));
    const QByteArray back = StoredBytes(rec);
    ASSERT_EQ(back.size(), int(sizeof(Stored)));

    QByteArray want = noise;
    for (size_t slot : PointerSlots<Stored>())
        want.replace(int(slot), 4, QByteArray(4, '\0'));
    EXPECT_EQ(back, want) << "every byte but the pointer slots survives";

    EXPECT_FALSE(LoadStoredBytes(noise.constData(), noise.size() - 1, &rec));
}

TEST(RecordLayout, StoredRecordsRoundTripExceptPointerSlots)
{
    ExpectRoundTrip<StoredDrive>();
    ExpectRoundTrip<StoredNTDIR>();
    ExpectRoundTrip<StoredFileType>();
    ExpectRoundTrip<StoredLogicalDrive>();
}

TEST(RecordLayout, ANewRecordIsZeroAndItsLinksStayOutOfTheStoredBytes)
{
    Drive* d = new Drive();
    d->pNext = d;
    const QByteArray bytes = StoredBytes<StoredDrive>(*d);
    EXPECT_EQ(bytes, QByteArray(2678, '\0'));
    delete d;

    tagNTDIR entry{};
    entry.pName = const_cast<char16_t*>(u"name");
    EXPECT_EQ(StoredBytes<StoredNTDIR>(entry), QByteArray(330, '\0'));
}

TEST(RecordLayout, TextFieldsAreCutToTheirWidth)
{
    Drive d{};
    const QString longName(300, QChar(0x00E9));
    d.dwNameBytes = SetUtf16Field(d.DisplayName, sizeof d.DisplayName, longName);
    EXPECT_EQ(d.dwNameBytes, 256u);
    EXPECT_EQ(GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes), longName.left(128));

    d.dwMountPointBytes = SetUtf16Field(d.MountPoint, sizeof d.MountPoint, "/Volumes/Data");
    EXPECT_EQ(d.dwMountPointBytes, 26u);
    EXPECT_EQ(GetUtf16Field(d.MountPoint, sizeof d.MountPoint, 9999), QString("/Volumes/Data") + QString(499, QChar(0)));

    SetTextField(d.BsdName, sizeof d.BsdName, 23, QByteArray(40, 'x'));
    EXPECT_EQ(GetTextField(d.BsdName, sizeof d.BsdName), QByteArray(23, 'x'));
    SetTextField(d.FileSystemName, sizeof d.FileSystemName, 15, "Encrypted HFS+");
    EXPECT_EQ(GetTextField(d.FileSystemName, sizeof d.FileSystemName), "Encrypted HFS+");
    SetTextField(d.MediaName, sizeof d.MediaName, 64, QByteArray(70, 'm'));
    EXPECT_EQ(GetTextField(d.MediaName, sizeof d.MediaName), QByteArray(64, 'm')) << "unterminated at 64";
}

TEST(RecordLayout, DriveListAppendsFreesAndRestartsNumbering)
{
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
    for (int i = 0; i < 3; ++i) {
        Drive* d = new Drive();
        d->dwId = dwGlobalId++;
        AppendToDriveList(d);
        if (i < 2)
            pDriveListEnd = d;   // disks keep the tail; the third stands for a volume
    }
    Drive* volume = new Drive();
    volume->dwId = dwGlobalId++;
    AppendToDriveList(volume);

    quint32 expect = 1;
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        EXPECT_EQ(d->dwId, expect++);
    EXPECT_EQ(expect, 5u);
    EXPECT_EQ(FindDrive(4), volume);
    EXPECT_EQ(FindDrive(9), nullptr);

    FreeDriveList();
    EXPECT_EQ(pDriveListStart, nullptr);
    EXPECT_EQ(pDriveListEnd, nullptr);
    EXPECT_EQ(dwGlobalId, 1u);
}

} // namespace
