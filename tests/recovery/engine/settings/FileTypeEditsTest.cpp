#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/FileTypeEdits.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// A record as the file holds it: lengths, offset and size big-endian.
QByteArray RawRecord(const QByteArray& name, quint8 typeId, bool builtIn, quint32 averageKB = 64)
{
    QByteArray r(328, 0);
    std::memcpy(r.data() + 8, name.constData(), name.size());
    qToBigEndian<quint16>(name.size(), r.data() + 268);
    std::memcpy(r.data() + 272, "ext", 3);
    qToBigEndian<quint16>(3, r.data() + 288);
    r[296] = 3;
    std::memcpy(r.data() + 297, "ABC", 3);
    r[312] = 1;
    r[313] = 1;
    r[314] = static_cast<char>(typeId);
    qToBigEndian<quint32>(averageKB, r.data() + 315);
    r[319] = builtIn ? 1 : 0;
    r[320] = 8;
    qToLittleEndian<quint32>(1, r.data() + 321);
    return r;
}

class FileTypeEdits : public ::testing::Test
{
protected:
    void SetUp() override { app.strHeaderFilePath = dir.file("HeaderFile.cfg"); }

    // `builtIn` built-in records, then user records up to `total`, ids = positions.
    void WriteTypes(int builtIn, int total)
    {
        QByteArray bytes;
        for (int i = 0; i < total; ++i)
            bytes += RawRecord("T" + QByteArray::number(i), static_cast<quint8>(i), i < builtIn);
        QFile f(app.strHeaderFilePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        app.LoadHeaderFile();
    }
    QList<QPair<QString, int>> NamesAndIds() const
    {
        QList<QPair<QString, int>> out;
        for (const FileTypeRecord* r = app.m_pFileTypeList; r; r = r->pNext)
            out.append({QString::fromLatin1(r->Name), r->bTypeId});
        return out;
    }

    TempDir dir;
    GlobalApp app;
};

// Sizes are typed in KB or MB and kept between 1 KB and 2048 MB.
TEST(AverageSize, TextToKilobytes)
{
    struct Case {
        const char* text;
        bool mb;
        quint64 kb;
        bool inRange;
    };
    const Case cases[] = {
        {"2048", true, 2097152, true},
        {"2097152", false, 2097152, true},
        {"1", false, 1, true},
        {"2049", true, 2049 * 1024, false},
        {"2097153", false, 2097153, false},
        {"0", false, 0, false},
        {"", false, 0, false},
        {"12ab", true, 0, false},
        {"4194305", true, 0, false},
        {"18446744073709551615", true, 0, false},
    };
    for (const Case& c : cases) {
        const quint64 kb = SizeTextToKB(QString::fromLatin1(c.text), c.mb);
        if (c.inRange) {
            EXPECT_EQ(kb, c.kb) << c.text;
        }
        EXPECT_EQ(IsAverageSizeInRange(kb), c.inRange) << c.text;
    }
}

// The types sized by their average: the built-in ids the two settings pages
// list for it, the zip archive (whose directory may be lost) and every user id.
TEST(AverageSize, TypesSizedByTheirAverage)
{
    for (int id : {20, 21, 38, 39, 70, 85, 92, 95, 96, 101, 175, 236, 255})
        EXPECT_TRUE(UsesAverageSize(id)) << id;
    // 40, 83, 200 and 235: measured by their chunks or their zlib stream.
    for (int id : {0, 14, 19, 22, 37, 40, 41, 69, 71, 83, 84, 86, 97, 102, 150, 174, 200, 235})
        EXPECT_FALSE(UsesAverageSize(id)) << id;
}

// User ids run from 236 to 255; a full table takes no more.
TEST_F(FileTypeEdits, UserIdsNeverWrap)
{
    WriteTypes(236, 236);
    EXPECT_EQ(NextUserTypeId(app), 236);
    WriteTypes(236, 256);
    EXPECT_EQ(NextUserTypeId(app), -1);
    QFile f(app.strHeaderFilePath);
    const qint64 before = f.size();
    EXPECT_FALSE(AppendHeaderRecord(app, MakeUserFileType("New", "new", 8, 5, 0, "XYZ")));
    EXPECT_EQ(f.size(), before);
    WriteTypes(0, 0);
    EXPECT_EQ(NextUserTypeId(app), 236);
}

TEST_F(FileTypeEdits, RemovingAUserTypeMovesTheLaterIdsDown)
{
    WriteTypes(236, 245);
    EXPECT_EQ(RemoveUserFileType(app, 3), HeaderEdit::NotFound);   // built-in
    EXPECT_EQ(RemoveUserFileType(app, 240), HeaderEdit::Written);
    const auto types = NamesAndIds();
    ASSERT_EQ(types.size(), 244);
    for (int i = 240; i < 244; ++i)
        EXPECT_EQ(types[i], qMakePair(QStringLiteral("T%1").arg(i + 1), i));
    EXPECT_EQ(QFile(app.strHeaderFilePath).size(), 244 * 328);
    EXPECT_EQ(RemoveUserFileType(app, 250), HeaderEdit::NotFound);
}

TEST_F(FileTypeEdits, NewAverageSizeIsWrittenToTheFile)
{
    WriteTypes(236, 238);
    EXPECT_EQ(SetAverageSize(app, 237, 2097152), HeaderEdit::Written);
    GlobalApp reread;
    reread.strHeaderFilePath = app.strHeaderFilePath;
    reread.LoadHeaderFile();
    ASSERT_TRUE(reread.m_pFileTypeListEnd);
    EXPECT_EQ(quint32(reread.m_pFileTypeListEnd->dwAverageSizeKB), 2097152u);
    EXPECT_EQ(SetAverageSize(app, 240, 5), HeaderEdit::NotFound);
}

// Names and extensions longer than their fields are cut; the extension test
// ignores blanks around the text and letter case.
TEST_F(FileTypeEdits, UserRecordFieldsAndExtensionTest)
{
    WriteTypes(1, 1);
    const FileTypeRecord rec = MakeUserFileType(QString(300, 'n'), QStringLiteral("abcdefghijklmnopq"), 3, 10, 4,
                                                QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(std::strlen(rec.Name), 259u);
    EXPECT_EQ(QByteArray(rec.Extension), QByteArray("abcdefghijklmno"));
    EXPECT_EQ(rec.bSignatureLength, 3);
    EXPECT_TRUE(ExtensionExists(app, QStringLiteral("  EXT ")));
    EXPECT_FALSE(ExtensionExists(app, QStringLiteral("ex")));
}

} // namespace
