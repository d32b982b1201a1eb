#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// One record as the file holds it, laid out by hand: lengths, offset and size
// big-endian, head flag little-endian.
QByteArray RawRecord(const char* name, const char* ext, quint32 sigOffset, const QByteArray& sig,
                     quint8 typeId, quint32 averageKB = 64, quint8 selected = 1)
{
    QByteArray r(328, 0);
    std::memcpy(r.data() + 8, name, std::strlen(name));
    qToBigEndian<quint16>(std::strlen(name), r.data() + 268);
    std::memcpy(r.data() + 272, ext, std::strlen(ext));
    qToBigEndian<quint16>(std::strlen(ext), r.data() + 288);
    qToBigEndian<quint32>(sigOffset, r.data() + 292);
    r[296] = static_cast<char>(sig.size());
    std::memcpy(r.data() + 297, sig.constData(), std::min<int>(sig.size(), 15));
    r[312] = static_cast<char>(selected);
    r[313] = 1;
    r[314] = static_cast<char>(typeId);
    qToBigEndian<quint32>(averageKB, r.data() + 315);
    r[319] = 1;
    r[320] = 6;
    qToLittleEndian<quint32>(1, r.data() + 321);
    return r;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Names(const FileTypeRecord* head)
{
    QStringList names;
    for (const FileTypeRecord* r = head; r && names.size() < 1000; r = r->pNext)
        names << QString::fromLatin1(r->Name);
    return names;
}

class HeaderFile : public ::testing::Test
{
protected:
    void SetUp() override { app.strHeaderFilePath = dir.file("HeaderFile.cfg"); }

    TempDir dir;
    GlobalApp app;
};

TEST_F(HeaderFile, LoadsInHostOrderAndRewritesTheSameBytes)
{
    QByteArray jpeg = RawRecord("JPEG Image", "JPG", 0x1234, QByteArray("\xFF\xD8\xFF", 3), 0, 2048);
    const QByteArray pdf = RawRecord("PDF", "PDF", 0, "%PDF", 7, 300, 0);
    const QByteArray original = jpeg + pdf;
    jpeg.replace(0, 8, "LINKLINK");   // whatever the link words hold is dropped
    WriteFile(app.strHeaderFilePath, jpeg + pdf);

    app.LoadHeaderFile();
    ASSERT_EQ(Names(app.m_pFileTypeList), (QStringList{"JPEG Image", "PDF"}));
    const FileTypeRecord& first = *app.m_pFileTypeList;
    EXPECT_EQ(quint32(first.dwNameLength), 10u);
    EXPECT_EQ(quint32(first.dwExtensionLength), 3u);
    EXPECT_EQ(quint32(first.dwSignatureOffset), 0x1234u);
    EXPECT_EQ(quint32(first.dwAverageSizeKB), 2048u);
    EXPECT_EQ(quint32(first.pNextSlot), 0u);
    EXPECT_EQ(app.m_pFileTypeListEnd->bTypeId, 7);   // the stored id stays
    EXPECT_EQ(app.m_pFileTypeListEnd->bSelected, 0);

    // The active list is a separate copy of every record, linked both ways.
    ASSERT_EQ(Names(app.m_pActiveFileTypeList), (QStringList{"JPEG Image", "PDF"}));
    EXPECT_NE(app.m_pActiveFileTypeList, app.m_pFileTypeList);
    EXPECT_EQ(app.m_pActiveFileTypeListEnd->pPrev, app.m_pActiveFileTypeList);
    EXPECT_EQ(quint32(app.m_pActiveFileTypeListEnd->dwSignatureOffset), 0u);
    EXPECT_EQ(quint32(app.m_pActiveFileTypeListEnd->dwAverageSizeKB), 300u);

    ASSERT_TRUE(RewriteHeaderFile(app));
    EXPECT_EQ(ReadFile(app.strHeaderFilePath), original);
    EXPECT_EQ(Names(app.m_pFileTypeList), (QStringList{"JPEG Image", "PDF"}));
    EXPECT_EQ(quint32(app.m_pFileTypeList->dwSignatureOffset), 0x1234u);
}

TEST_F(HeaderFile, ConvertingTwiceRestoresTheRecord)
{
    const QByteArray raw = RawRecord("Movie", "MOV", 4, "moov", 12, 70000);
    FileTypeRecord rec;
    std::memcpy(static_cast<StoredFileType*>(&rec), raw.constData(), raw.size());
    GlobalApp::ConvertHeaderRecord(&rec);
    EXPECT_EQ(quint32(rec.dwNameLength), 5u);
    EXPECT_EQ(quint32(rec.dwAverageSizeKB), 70000u);
    GlobalApp::ConvertHeaderRecord(&rec);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(static_cast<StoredFileType*>(&rec)), 328), raw);
}

TEST_F(HeaderFile, LoadsOnlyWholeRecords)
{
    const QByteArray two = RawRecord("A", "A", 0, "A", 0) + RawRecord("B", "B", 0, "B", 1);
    const struct {
        QByteArray bytes;
        int records;
    } cases[] = {{QByteArray(), 0}, {two.left(327), 0}, {two.left(329), 1}, {two.left(100), 0},
                 {two + two.left(44), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        WriteFile(app.strHeaderFilePath, c.bytes);
        app.LoadHeaderFile();
        EXPECT_EQ(Names(app.m_pFileTypeList).size(), c.records);
        EXPECT_EQ(Names(app.m_pActiveFileTypeList).size(), c.records);
    }
    QFile::remove(app.strHeaderFilePath);
    app.LoadHeaderFile();
    EXPECT_EQ(app.m_pFileTypeList, nullptr);
    EXPECT_EQ(app.m_pActiveFileTypeListEnd, nullptr);
}

TEST_F(HeaderFile, DropsRecordsTheCarversCouldNotUseSafely)
{
    QByteArray unterminatedName = RawRecord("x", "BAD", 0, "x", 1);
    unterminatedName.replace(8, 260, QByteArray(260, 'N'));
    QByteArray unterminatedExtension = RawRecord("ext", "BAD", 0, "x", 2);
    unterminatedExtension.replace(272, 16, QByteArray(16, 'E'));
    QByteArray longSignature = RawRecord("long signature", "BAD", 0, "x", 3);
    longSignature[296] = char(200);
    QByteArray hugeLengths = RawRecord("huge lengths", "OK", 0, "x", 4);
    qToBigEndian<quint16>(0xFFFF, hugeLengths.data() + 268);
    qToBigEndian<quint16>(0xFFFF, hugeLengths.data() + 288);

    WriteFile(app.strHeaderFilePath,
              RawRecord("first", "OK", 0, "abc", 0) + unterminatedName + unterminatedExtension + longSignature +
                  RawRecord("wrapping offset", "BAD", 0xFFFFFFF8u, "12345678", 5) +
                  RawRecord("offset past the end", "BAD", kMaxSignatureEnd - 7, "12345678", 6) +
                  RawRecord("offset at the end", "OK", kMaxSignatureEnd - 8, "12345678", 7) + hugeLengths);
    app.LoadHeaderFile();

    EXPECT_EQ(Names(app.m_pFileTypeList), (QStringList{"first", "offset at the end", "huge lengths"}));
    EXPECT_EQ(Names(app.m_pActiveFileTypeList), Names(app.m_pFileTypeList));
    EXPECT_EQ(quint32(app.m_pFileTypeListEnd->dwNameLength), 12u);
    EXPECT_EQ(quint32(app.m_pFileTypeListEnd->dwExtensionLength), 2u);
}

TEST_F(HeaderFile, RenumberingGivesEachRecordItsPositionInOneByte)
{
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += RawRecord(QByteArray::number(i).constData(), "X", 0, "x", 7);
    WriteFile(app.strHeaderFilePath, bytes);

    FileTypeRecord* head = nullptr;
    FileTypeRecord* tail = nullptr;
    ReadHeaderRecords(app.strHeaderFilePath, false, true, &head, &tail);
    QList<int> ids;
    for (const FileTypeRecord* r = head; r; r = r->pNext)
        ids << r->bTypeId;
    ASSERT_EQ(ids.size(), 300);
    EXPECT_EQ(ids[9], 9);
    EXPECT_EQ(ids[256], 0);
    EXPECT_EQ(ids[299], 43);
    FreeFileTypeList(&head, &tail);

    app.LoadHeaderFile();
    EXPECT_EQ(app.m_pFileTypeList->pNext->bTypeId, 7);
}

FileTypeRecord UserType(const char* name, const char* ext)
{
    FileTypeRecord rec;
    std::memset(static_cast<StoredFileType*>(&rec), 'j', sizeof(StoredFileType));   // junk behind every text
    std::strcpy(rec.Name, name);
    std::strcpy(rec.Extension, ext);
    rec.bSignatureLength = 3;
    std::memcpy(rec.Signature, "USR", 3);
    rec.dwSignatureOffset = 16;
    rec.dwAverageSizeKB = 512;
    rec.bGroup = 8;
    rec.bTypeId = 3;
    rec.bSelected = 0;   // every appended type starts selected, as the user's own, with its own id
    return rec;
}

TEST_F(HeaderFile, AppendsAUserTypeAfterTheLastWholeRecord)
{
    const QByteArray stored = RawRecord("Built-in", "BIN", 0, "B", 235) + RawRecord("Unselected", "U", 0, "U", 237, 64, 0);
    WriteFile(app.strHeaderFilePath, stored + QByteArray(100, 'j'));   // a torn tail
    app.LoadHeaderFile();

    ASSERT_TRUE(AppendHeaderRecord(app, UserType("Mine", "MINE")));
    const QByteArray file = ReadFile(app.strHeaderFilePath);
    ASSERT_EQ(file.size(), 3 * 328);
    EXPECT_EQ(file.left(2 * 328), stored);
    const QByteArray appended = file.mid(2 * 328);
    EXPECT_EQ(appended, [] {
        QByteArray r = RawRecord("Mine", "MINE", 16, "USR", 238, 512);
        r[319] = 0;
        r[320] = 8;
        return r;
    }());

    // Both lists follow the file, unselected records included.
    EXPECT_EQ(Names(app.m_pFileTypeList), (QStringList{"Built-in", "Unselected", "Mine"}));
    EXPECT_EQ(Names(app.m_pActiveFileTypeList), Names(app.m_pFileTypeList));
}

TEST_F(HeaderFile, UserTypeIdsStayAbove235AndUnique)
{
    ASSERT_TRUE(AppendHeaderRecord(app, UserType("First", "F")));
    ASSERT_NE(app.m_pFileTypeList, nullptr);
    EXPECT_EQ(app.m_pFileTypeListEnd->bTypeId, 236);

    WriteFile(app.strHeaderFilePath, RawRecord("Last", "L", 0, "L", 255));
    app.LoadHeaderFile();
    EXPECT_FALSE(AppendHeaderRecord(app, UserType("One too many", "X")));
    EXPECT_EQ(ReadFile(app.strHeaderFilePath).size(), 328);

    FileTypeRecord unsafe = UserType("Far", "FAR");
    unsafe.dwSignatureOffset = kMaxSignatureEnd;
    WriteFile(app.strHeaderFilePath, QByteArray());
    app.LoadHeaderFile();
    EXPECT_FALSE(AppendHeaderRecord(app, unsafe));
    EXPECT_TRUE(ReadFile(app.strHeaderFilePath).isEmpty());
}

TEST_F(HeaderFile, RewriteKeepsTheFileWhenItHasNothingToWriteOrCannotWrite)
{
    const QByteArray stored = RawRecord("Kept", "K", 0, "K", 0);
    WriteFile(app.strHeaderFilePath, stored + QByteArray(10, 'j'));
    EXPECT_FALSE(RewriteHeaderFile(app));   // nothing loaded yet
    EXPECT_EQ(ReadFile(app.strHeaderFilePath).size(), 338);

    app.LoadHeaderFile();
    app.strHeaderFilePath = dir.file("missing/HeaderFile.cfg");
    EXPECT_FALSE(RewriteHeaderFile(app));
    EXPECT_EQ(app.m_pFileTypeList, nullptr);
}

} // namespace
