#include "NtfsTestRecord.h"

#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QFile>

#include <cstring>

namespace {

using Stored = std::array<unsigned char, 1024>;

TestRecord NamedFile()
{
    TestRecord r;
    r.StandardInfo(0x20, 0x01D0000011112222ull, 0x01D0000033334444ull);
    r.FileName(5, QStringLiteral("LONGNA~1.TXT"), 2);
    r.FileName(5, QStringLiteral("long name.txt"), 1);
    r.ResidentData("hello");
    r.End();
    return r;
}

} // namespace

TEST(NtfsRecord, FixupTakesBothFormsAndRefusesTornOrForeignRecords)
{
    SavedAppState saved;
    for (char form : {'0', '*'}) {
        TestRecord r(form);
        r.End();
        Stored s = r.Stored();
        ASSERT_TRUE(NTFileSys::CheckRecord(s.data())) << form;
        EXPECT_EQ(s[510], 0xB2);
        EXPECT_EQ(s[511], 0xA1);
        EXPECT_EQ(s[1022], 0xD4);
        EXPECT_EQ(s[1023], 0xC3);
        const Stored fixed = s;
        EXPECT_TRUE(NTFileSys::CheckRecord(s.data())) << "a second pass leaves the record alone";
        EXPECT_EQ(s, fixed);
    }

    struct Case {
        const char* what;
        void (*damage)(Stored&);
    } cases[] = {
        {"torn second sector", [](Stored& s) { s[1022] ^= 1; }},
        {"torn first sector", [](Stored& s) { s[511] ^= 0x10; }},
        {"FILE1", [](Stored& s) { s[4] = '1'; }},
        {"BAAD", [](Stored& s) { std::memcpy(s.data(), "BAAD", 4); }},
    };
    for (const Case& c : cases) {
        TestRecord r = NamedFile();
        Stored s = r.Stored();
        c.damage(s);
        const Stored before = s;
        AttrLocator loc{};
        quint32 ch = 1, cl = 1, mh = 1, ml = 1, parent = 1;
        NTFileSys fs;
        EXPECT_FALSE(NTFileSys::CheckRecord(s.data())) << c.what;
        EXPECT_FALSE(fs.FindDataAttributeInBuffer(s.data(), &loc)) << c.what;
        EXPECT_TRUE(NTFileSys::GetFileName(s.data()).isEmpty()) << c.what;
        NTFileSys::GetRecordTimes(s.data(), &ch, &cl, &mh, &ml);
        NTFileSys::GetParentRecordNumber(s.data(), &parent);
        EXPECT_EQ(ch | cl | mh | ml | parent, 0u) << c.what;
        EXPECT_EQ(s, before) << c.what << ": a refused record is not changed";
    }
}

TEST(NtfsRecord, NamesTimesAndParent)
{
    SavedAppState saved;
    TestRecord both = NamedFile();
    Stored s = both.Stored();
    EXPECT_EQ(NTFileSys::GetFileName(s.data()), QStringLiteral("long name.txt"));
    EXPECT_EQ(NTFileSys::GetShortFileName(s.data()), QStringLiteral("LONGNA~1.TXT"));

    quint32 ch, cl, mh, ml, parent;
    NTFileSys::GetRecordTimes(s.data(), &ch, &cl, &mh, &ml);
    EXPECT_EQ(ch, 0x01D00000u);
    EXPECT_EQ(cl, 0x11112222u);
    EXPECT_EQ(mh, 0x01D00000u);
    EXPECT_EQ(ml, 0x33334444u);
    NTFileSys::GetParentRecordNumber(s.data(), &parent);
    EXPECT_EQ(parent, 5u);

    // Win32 name first, its DOS name after it: the short name is the one that follows.
    TestRecord win32First;
    win32First.FileName(7, QStringLiteral("Report 2024.doc"), 1);
    win32First.FileName(7, QStringLiteral("REPORT~1.DOC"), 2);
    win32First.End();
    s = win32First.Stored();
    EXPECT_EQ(NTFileSys::GetFileName(s.data()), QStringLiteral("Report 2024.doc"));
    EXPECT_EQ(NTFileSys::GetShortFileName(s.data()), QStringLiteral("REPORT~1.DOC"));

    for (quint8 space : {0, 3, 2}) {
        TestRecord one;
        one.FileName(9, QStringLiteral("only.txt"), space);
        one.End();
        s = one.Stored();
        EXPECT_EQ(NTFileSys::GetFileName(s.data()), QStringLiteral("only.txt")) << int(space);
        EXPECT_EQ(NTFileSys::GetShortFileName(s.data()), QStringLiteral("only.txt")) << int(space);
    }

    // $STANDARD_INFORMATION as the 10th attribute is past the times' budget.
    TestRecord late;
    for (int i = 0; i < 9; ++i)
        late.Raw(0x40, 16);
    late.StandardInfo(0, 1234, 5678);
    late.End();
    s = late.Stored();
    NTFileSys::GetRecordTimes(s.data(), &ch, &cl, &mh, &ml);
    EXPECT_EQ(ch | cl | mh | ml, 0u);
}

TEST(NtfsRecord, DataLocatorCompressionAndAttributeLists)
{
    SavedAppState saved;
    NTFileSys fs;
    struct Case {
        const char* what;
        quint32 siAttributes;
        quint16 compressionUnit;
        quint16 dataFlags;
        quint8 expected;
    } cases[] = {
        {"compressed 0x0800", 0x0800, 0, 0, 1},
        {"compressed and archive 0x0820", 0x0820, 0, 0, 1},
        {"0x0C00 is not compressed alone", 0x0C00, 0, 0, 0},
        {"compression unit 4", 0x20, 4, 0, 1},
        {"encrypted attribute flags", 0x20, 0, 0x4000, 2},
        {"sparse, not compressed, with a compression unit", 0x220, 4, 0x8000, 0},
        {"sparse and compressed", 0x220, 4, 0x8001, 1},
        {"plain", 0x20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestRecord r;
        r.StandardInfo(c.siAttributes);
        const int data = r.RunData(Bytes({0x21, 0x18, 0x34, 0x56}), c.compressionUnit, c.dataFlags, 4096);
        r.End();
        Stored s = r.Stored();
        AttrLocator loc;
        ASSERT_TRUE(fs.FindDataAttributeInBuffer(s.data(), &loc)) << c.what;
        EXPECT_EQ(Value(loc.bCompression), c.expected) << c.what;
        EXPECT_EQ(Value(loc.bResident), 0) << c.what;
        EXPECT_EQ(Value(loc.bKind), 0x20) << c.what;
        EXPECT_EQ(Value(loc.wOffset), data + 0x40) << c.what;
    }

    TestRecord resident;
    resident.StandardInfo(0x20);
    const int at = resident.ResidentData(QByteArray(200, 'r'));
    resident.End();
    Stored s = resident.Stored();
    AttrLocator loc;
    ASSERT_TRUE(fs.FindDataAttributeInBuffer(s.data(), &loc));
    EXPECT_EQ(Value(loc.bResident), 1);
    EXPECT_EQ(Value(loc.wOffset), at);

    // The data lies in other records: only the attribute list is here.
    TestRecord base;
    base.StandardInfo(0x20);
    base.AttributeList();
    base.FileName(5, QStringLiteral("big.bin"), 3);
    base.End();
    s = base.Stored();
    bool listed = false;
    ASSERT_TRUE(fs.FindDataAttributeInBuffer(s.data(), &loc, &listed));
    EXPECT_EQ(Value(loc.bKind), 0x10);
    EXPECT_EQ(Value(loc.wOffset), 0);
    EXPECT_TRUE(listed);
    EXPECT_EQ(fs.m_bHasAttrList, 1);

    // A folder whose index root holds only its end entry, an index allocation after it.
    TestRecord folder('0', 3);
    folder.StandardInfo(0x10);
    folder.IndexRoot(0);
    const int alloc = folder.IndexAllocation(Bytes({0x11, 0x01, 0x40}));
    folder.End();
    s = folder.Stored();
    ASSERT_TRUE(fs.FindIndexAttribute(s.data(), &loc));
    EXPECT_EQ(Value(loc.wIndexEntry), 0);
    EXPECT_EQ(Value(loc.wOffset), alloc + 0x48);
    EXPECT_EQ(Value(loc.bKind), 0x10);
    EXPECT_EQ(fs.m_bHasAttrList, 0);
    TestRecord withEntry('0', 3);
    const int entryRoot = withEntry.IndexRoot(64);
    withEntry.IndexAllocation(Bytes({0x11, 0x01, 0x40}));
    withEntry.End();
    s = withEntry.Stored();
    ASSERT_TRUE(fs.FindIndexAttribute(s.data(), &loc));
    EXPECT_EQ(Value(loc.wIndexEntry), entryRoot + 64);
}

TEST(NtfsRecord, GetDataSizeAndFirstRunCluster)
{
    SavedAppState saved;
    NTFileSys fs;
    fs.SetVolumeRange(0, 100000, QString(), true);
    TestRecord r;
    r.StandardInfo(0x20);
    const int data = r.RunData(Bytes({0x21, 0x18, 0x34, 0x56, 0x11, 0x05, 0x10}), 0, 0, 123456);
    r.End();
    Stored s = r.Stored();
    quint64 size = 1;
    fs.GetDataSize(s.data(), &size, false);
    EXPECT_EQ(size, 123456u);
    EXPECT_EQ(fs.m_wDataAttrOffset, data);
    EXPECT_EQ(fs.m_wDataRunsOffset, 0x40);
    fs.SetVolumeRange(0, 100, QString(), true);
    fs.GetDataSize(s.data(), &size, false);
    EXPECT_EQ(size, 0u) << "a size beyond the volume is refused";

    AttrLocator loc;
    ASSERT_TRUE(fs.FindDataAttributeInBuffer(s.data(), &loc));
    quint32 first = 0;
    EXPECT_EQ(NTFileSys::GetFirstRunCluster(s.data(), &loc, &first), 0x18u + 5u);
    EXPECT_EQ(first, 0x5634u);

    TestRecord sparseFirst;
    sparseFirst.RunData(Bytes({0x01, 0x08, 0x11, 0x02, 0x30}));
    sparseFirst.End();
    s = sparseFirst.Stored();
    ASSERT_TRUE(fs.FindDataAttributeInBuffer(s.data(), &loc));
    EXPECT_EQ(NTFileSys::GetFirstRunCluster(s.data(), &loc, &first), 0u);
    EXPECT_EQ(first, 0u);
}

TEST(NtfsRecord, NameLengthsStopAtTheirLimits)
{
    SavedAppState saved;
    std::vector<char16_t> text(300, u'x');
    text.push_back(0);
    EXPECT_EQ(NTFileSys::PathLength(text.data()), 260u);
    EXPECT_EQ(NTFileSys::NameLength(text.data()), 255u);
    EXPECT_EQ(NTFileSys::PathLength(u"abc"), 3u);
    EXPECT_EQ(NTFileSys::NameLength(nullptr), 0u);
}

// Fields that point past the record's end: every operation refuses them
// without reading outside the 1,024 bytes (the sanitizer build checks that).
TEST(NtfsRecord, DamagedOffsetsAndLengthsAreRefused)
{
    SavedAppState saved;
    struct Case {
        const char* what;
        void (*build)(TestRecord&);
    } cases[] = {
        {"first attribute offset past the end", [](TestRecord& r) { r.Bytes()[20] = 0xF8; r.Bytes()[21] = 0x03; }},
        {"first attribute offset at the end", [](TestRecord& r) { r.Bytes()[20] = 0x00; r.Bytes()[21] = 0x04; }},
        {"attribute length jumps past the end",
         [](TestRecord& r) { int a = r.StandardInfo(0); r.Bytes()[a + 4] = 0xF0; r.Bytes()[a + 5] = 0x7F; }},
        {"zero attribute length", [](TestRecord& r) { int a = r.Raw(0x40, 16); r.Bytes()[a + 4] = 0; r.FileName(5, "x", 1); }},
        {"name longer than the record",
         [](TestRecord& r) { r.Raw(0x40, 0x300); int a = r.FileName(5, "name", 1); r.Bytes()[a + 88] = 0xFF; }},
        {"run-list offset past the end",
         [](TestRecord& r) { int a = r.RunData(Bytes({0x11, 1, 1})); r.Bytes()[a + 32] = 0xFF; }},
        {"run list without an end",
         [](TestRecord& r) { int a = r.RunData(Bytes({0x11, 1, 1})); std::memset(r.Bytes() + a + 0x40, 0x11, 1024 - a - 0x40); }},
        {"$DATA header in the record's last bytes", [](TestRecord& r) { r.Raw(0x40, 0x3C0); r.Raw(0x80, 8); }},
        {"index root whose length leaves the record",
         [](TestRecord& r) { r.Raw(0x40, 0x370); int a = r.IndexRoot(1); r.Bytes()[a + 4] = 0x80; }},
    };
    for (const Case& c : cases) {
        TestRecord r;
        c.build(r);
        Stored s = r.Stored();
        NTFileSys fs;
        fs.SetVolumeRange(0, 1u << 20, QString(), true);
        AttrLocator loc;
        quint32 a = 0, b = 0, d = 0, e = 0;
        quint64 size = 0;
        EXPECT_TRUE(NTFileSys::GetFileName(s.data()).isEmpty()) << c.what;
        EXPECT_TRUE(NTFileSys::GetShortFileName(s.data()).isEmpty()) << c.what;
        NTFileSys::GetRecordTimes(s.data(), &a, &b, &d, &e);
        NTFileSys::GetParentRecordNumber(s.data(), &a);
        fs.GetDataSize(s.data(), &size, true);
        if (fs.FindDataAttributeInBuffer(s.data(), &loc)) {
            std::vector<RunRecord> runs;
            fs.CollectRuns(s.data(), &loc, &runs, false);
            EXPECT_LE(Value(loc.wOffset), 1024) << c.what;
        }
        fs.FindIndexAttribute(s.data(), &loc);
        fs.GetAttributeListRecords(s.data());
        SUCCEED() << c.what;
    }
}

TEST(NtfsRecord, AttributeListsNameTheRecordsOfTheDataOrIndex)
{
    SavedAppState saved;
    NTFileSys fs;
    struct Case {
        const char* what;
        std::vector<std::pair<quint8, quint32>> entries;
        QVector<quint32> records;
    } cases[] = {
        {"file extents", {{0x10, 40}, {0x30, 40}, {0x80, 70}, {0x80, 71}, {0x50, 40}}, {70, 71}},
        {"folder index", {{0x10, 40}, {0x30, 40}, {0x90, 40}, {0xA0, 80}, {0xA0, 81}}, {80, 81}},
        {"no data entry", {{0x10, 40}, {0x30, 40}}, {}},
    };
    for (const Case& c : cases) {
        TestRecord r;
        r.StandardInfo(0x20);
        r.ResidentAttributeList(c.entries);
        r.End();
        auto s = r.Stored();
        EXPECT_EQ(fs.GetAttributeListRecords(s.data()), c.records) << c.what;
    }

    // A non-resident list as read from its clusters: the first data entry must be among the first nine.
    std::vector<std::pair<quint8, quint32>> entries(8, {0x30, 40});
    entries.push_back({0x80, 90});
    entries.push_back({0x80, 91});
    QByteArray list = AttributeListEntries(entries);
    EXPECT_EQ(fs.ParseAttributeListBuffer(reinterpret_cast<const unsigned char*>(list.constData()), quint32(list.size())),
              (QVector<quint32>{90, 91}));
    entries.insert(entries.begin(), {0x10, 40});
    list = AttributeListEntries(entries);
    EXPECT_TRUE(fs.ParseAttributeListBuffer(reinterpret_cast<const unsigned char*>(list.constData()), quint32(list.size()))
                    .isEmpty());
    list = AttributeListEntries({{0x80, 90}});
    list[4] = 0;   // an entry of length 0 ends the list
    EXPECT_EQ(fs.ParseAttributeListBuffer(reinterpret_cast<const unsigned char*>(list.constData()), quint32(list.size())),
              (QVector<quint32>{90}));
}

TEST(NtfsRecord, AnAttributeListsSizeFromDiskIsCapped)
{
    SavedAppState saved;
    TempDir dir;
    const QString path = dir.file(QStringLiteral("small.img"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64 * 1024));
    f.close();
    NTFileSys fs;
    fs.SetVolumeRange(0, 128, path, true);
    fs.m_wSectorsPerCluster = 8;
    // Two billion clusters of a list that claims a terabyte.
    TestRecord r;
    r.StandardInfo(0x20);
    r.AttributeList(Bytes({0x14, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}), quint64(1) << 40);
    r.End();
    auto s = r.Stored();
    EXPECT_TRUE(fs.GetAttributeListRecords(s.data()).isEmpty());
}
