#include "NtfsTestRecord.h"
#include "TestSupport.h"

#include "common/ByteOrder.h"
#include "recovery/engine/fs/ntfs/LogFileScanner.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr quint16 kSpc = 8;
constexpr quint32 kLogCluster = 2;
constexpr quint32 kLogPages = 12;           // one page a cluster
constexpr quint64 kVolumeSectors = 8192;    // 1,024 clusters
constexpr quint32 kPage = 4096;
constexpr quint64 kClusterBytes = kSpc * 512;

void Put16(QByteArray& b, int at, quint16 v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(QByteArray& b, int at, quint32 v) { std::memcpy(b.data() + at, &v, 4); }
void Put64(QByteArray& b, int at, quint64 v) { std::memcpy(b.data() + at, &v, 8); }

// The file whose record lost its sizes, as the quick scan queues it.
UnsizedFileNode Target(quint32 record = 40, quint32 cluster = 100)
{
    UnsizedFileNode t;
    t.dwRecord = record;
    t.dwCluster = cluster;
    t.dwMftCluster = record * 2 / kSpc;
    t.wSectorInCluster = quint16(record * 2 % kSpc);
    t.wDataAttrOffset = 0x98;
    t.wRunsOffset = 0x40;
    return t;
}

// One log record: the 48-byte header, then the client data (operations,
// offsets, the target's place) with its redo and undo data.
QByteArray LogRecord(quint64 lsn, quint16 op, const UnsizedFileNode& t, quint16 attrOffset, const QByteArray& redo,
                     const QByteArray& undo, int padding = 0)
{
    QByteArray client(40, '\0');
    Put16(client, 0, op);
    Put16(client, 2, op);
    Put16(client, 4, 40);
    Put16(client, 6, quint16(redo.size()));
    Put16(client, 8, quint16(40 + redo.size()));
    Put16(client, 10, quint16(undo.size()));
    Put16(client, 16, t.wDataAttrOffset);
    Put16(client, 18, attrOffset);
    Put16(client, 20, t.wSectorInCluster);
    Put64(client, 24, t.dwMftCluster);
    Put64(client, 32, t.dwCluster);
    client += redo + undo + QByteArray(padding, '\0');
    QByteArray record(48, '\0');
    Put64(record, 0, lsn);
    Put32(record, 24, quint32(client.size()));
    return record + client;
}

// A record of no interest to the search that takes up bytes bytes.
QByteArray Filler(quint64 lsn, int bytes)
{
    QByteArray record(bytes, '\0');
    Put64(record, 0, lsn);
    Put32(record, 24, quint32(bytes - 48));
    Put16(record, 48, 1);
    Put16(record, 50, 1);
    return record;
}

QByteArray SizesUndo(quint64 allocated, quint64 size)
{
    QByteArray undo(32, '\0');
    Put64(undo, 0, allocated);
    Put64(undo, 8, size);
    Put64(undo, 16, size);
    return undo;
}

// 16 clusters from cluster 512, as the log keeps a list: without its closing 0.
const QByteArray kPairs = Bytes({0x21, 0x10, 0x00, 0x02});
constexpr quint64 kAllocated = 16 * kClusterBytes;
constexpr quint64 kSize = 60000;

// A $LogFile laid out as a log client writes it: records one after another,
// a record that does not fit going on after the header of the next page(s).
// A page's header keeps its highest sequence number and where its last
// record begins.
class LogImage
{
public:
    LogImage() : m_pages(kLogPages, QByteArray(kPage, char(0xFF))) {}

    void Start(quint32 page)
    {
        m_page = page;
        m_off = 64;
        Open(page);
    }
    int Offset() const { return m_off; }
    quint32 Page() const { return m_page; }

    void Add(const QByteArray& record)
    {
        const quint64 lsn = ReadLE64(record.constData());
        if (kPage - m_off <= 47)
            Next();
        Put16(m_pages[m_page], 24, quint16(m_off));
        int done = std::min<int>(record.size(), kPage - m_off);
        std::memcpy(m_pages[m_page].data() + m_off, record.constData(), size_t(done));
        Mark(m_page, lsn);
        m_off += done;
        while (done < record.size()) {
            Next();
            const int take = std::min<int>(record.size() - done, kPage - 64);
            std::memcpy(m_pages[m_page].data() + 64, record.constData() + done, size_t(take));
            Mark(m_page, lsn);
            done += take;
            m_off = 64 + take;
        }
    }

    // Raw bytes at the current place (a damaged record header).
    void AddRaw(const QByteArray& bytes)
    {
        std::memcpy(m_pages[m_page].data() + m_off, bytes.constData(), size_t(bytes.size()));
        m_off += bytes.size();
    }

    // The volume as an image file: the log's pages at cluster 2, each with its
    // update sequence applied as a volume stores it.
    QString Write(const TempDir& dir) const
    {
        const QString path = dir.file(QStringLiteral("log.img"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(qint64(kVolumeSectors * 512));
        for (quint32 p = 0; p < kLogPages; ++p) {
            QByteArray page = m_pages[p];
            if (page.startsWith("RCRD")) {
                Put16(page, 40, 7);
                for (int i = 0; i < 8; ++i) {
                    std::memcpy(page.data() + 42 + 2 * i, page.constData() + 510 + 512 * i, 2);
                    Put16(page, 510 + 512 * i, 7);
                }
            }
            f.seek(qint64((kLogCluster + p) * kClusterBytes));
            f.write(page);
        }
        return path;
    }

private:
    void Open(quint32 page)
    {
        QByteArray& b = m_pages[page];
        b.fill('\0');
        std::memcpy(b.data(), "RCRD", 4);
        Put16(b, 4, 40);
        Put16(b, 6, 9);
    }
    void Next() { Start(m_page + 1); }
    void Mark(quint32 page, quint64 lsn)
    {
        if (ReadLE64(m_pages[page].constData() + 8) < lsn)
            Put64(m_pages[page], 8, lsn);
    }

    std::vector<QByteArray> m_pages;
    quint32 m_page = 0;
    int m_off = 64;
};

class NtfsLogFile : public ::testing::Test
{
protected:
    // Runs the whole search over the image for the given targets.
    LogFileScanner& Search(const LogImage& log, std::vector<UnsizedFileNode> targets = {Target()})
    {
        const QString image = log.Write(dir);
        fs.SetVolumeRange(0, kVolumeSectors, image, true);
        fs.m_wSectorsPerCluster = kSpc;
        fs.m_LogFileRuns = {LogFileRun{kLogCluster, kLogPages - 1}};
        unsized = std::move(targets);
        scanner.Init(unsized);
        found = scanner.FindLogStart() && scanner.WalkRecords();
        if (found) {
            scanner.ComputeResults();
            scanner.WriteBack(&unsized);
        }
        return scanner;
    }

    SavedAppState saved;
    TempDir dir;
    NTFileSys fs;
    LogFileScanner scanner{fs};
    std::vector<UnsizedFileNode> unsized;
    bool found = false;
};

// The sizes record, then a mapping-pairs record whose undo data lies across
// the end of the page's first sector: only the update sequence puts its bytes back.
TEST_F(NtfsLogFile, UndoDataGivesSizeAndRunsAcrossASectorEnd)
{
    const UnsizedFileNode t = Target();
    const QByteArray sizes = LogRecord(100, 11, t, 0, QByteArray(32, '\0'), SizesUndo(kAllocated, kSize));
    const QByteArray pairs = LogRecord(200, 9, t, t.wRunsOffset, Bytes({0}), kPairs);
    LogImage log;
    log.Start(4);
    log.Add(sizes);
    // The undo data starts 48 + 40 + 1 bytes into its record: put its second byte at 510.
    log.Add(Filler(150, 510 - 1 - 89 - log.Offset()));
    ASSERT_EQ(log.Offset() + 89 + 1, 510);
    log.Add(pairs);
    Search(log);

    ASSERT_TRUE(found);
    ASSERT_EQ(scanner.UndoPairs().size(), 1u);
    EXPECT_EQ(scanner.UndoPairs()[0].data, kPairs);
    ASSERT_EQ(unsized.size(), 1u);
    EXPECT_EQ(unsized[0].llSize, kSize);
    EXPECT_EQ(unsized[0].llRunSectors, 16u * kSpc);
    ASSERT_EQ(unsized[0].runTable.size(), int(sizeof(RunRecord)));
    const auto* run = reinterpret_cast<const RunRecord*>(unsized[0].runTable.constData());
    EXPECT_EQ(Value(run->dwLength), 16u);
    EXPECT_EQ(Value(run->dwRawOffset), 512u);
    EXPECT_EQ(Value(run->bMark), quint8('S'));
}

TEST_F(NtfsLogFile, RecordAcrossThreePagesIsAssembledAndTheWalkGoesOnAfterIt)
{
    const UnsizedFileNode t = Target();
    LogImage log;
    log.Start(4);
    log.Add(Filler(100, 3000));
    // 4,096 - 3,064 bytes here, 4,032 on page 5, the rest on page 6.
    const QByteArray pairs = LogRecord(200, 9, t, t.wRunsOffset, QByteArray(6000, '\0'), kPairs);
    log.Add(pairs);
    ASSERT_EQ(log.Page(), 6u);
    log.Add(LogRecord(300, 11, t, 0, QByteArray(32, '\0'), SizesUndo(kAllocated, kSize)));
    Search(log);

    ASSERT_TRUE(found);
    ASSERT_EQ(scanner.UndoPairs().size(), 1u);
    EXPECT_EQ(scanner.UndoPairs()[0].data, kPairs);
    EXPECT_EQ(scanner.Sizes().size(), 1u);
    EXPECT_EQ(unsized[0].llSize, kSize);
}

// The log wrapped: pages 6 to 11 hold the older records, pages 4 and 5 the
// newer. The walk starts at the oldest page and comes round to page 4.
TEST_F(NtfsLogFile, WrappedLogIsWalkedFromItsOldestPage)
{
    const UnsizedFileNode t = Target();
    LogImage log;
    log.Start(6);
    quint64 lsn = 1000;
    const QByteArray pairs = LogRecord(lsn++, 9, t, t.wRunsOffset, Bytes({0}), kPairs);
    log.Add(pairs);
    // The oldest page ends with a whole record: the walk can start on it.
    log.Add(Filler(lsn++, 4032 - pairs.size() - 8));
    while (log.Page() < kLogPages - 1)
        log.Add(Filler(lsn++, 4032));
    log.Start(4);
    lsn = 900000;
    const QByteArray sizes = LogRecord(lsn++, 11, t, 0, QByteArray(32, '\0'), SizesUndo(kAllocated, kSize));
    log.Add(sizes);
    log.Add(Filler(lsn++, 4032 - sizes.size()));
    log.Add(Filler(lsn++, 4032));
    Search(log);

    ASSERT_TRUE(found);
    EXPECT_EQ(scanner.WalkStartPage(), 6u);
    EXPECT_EQ(scanner.UndoPairs().size(), 1u);
    EXPECT_EQ(scanner.Sizes().size(), 1u);
    EXPECT_EQ(unsized[0].llSize, kSize);
}

// A broken record ends the pass on its page; what follows it there is not
// read, and the walk takes up again on the next record page.
TEST_F(NtfsLogFile, BrokenRecordEndsThePassAndTheWalkResumesOnTheNextPage)
{
    struct Case {
        const char* what;
        quint64 lsn;
        quint32 clientLength;
    } cases[] = {
        {"client data length 0", 300, 0},
        {"record larger than 409,600 bytes", 300, 409600},
        {"sequence number lower than the one before", 50, 40},
    };
    for (const Case& c : cases) {
        const UnsizedFileNode a = Target(40, 100);
        const UnsizedFileNode b = Target(41, 100);
        LogImage log;
        log.Start(4);
        log.Add(LogRecord(100, 11, a, 0, QByteArray(32, '\0'), SizesUndo(kAllocated, kSize)));
        QByteArray broken(48, '\0');
        Put64(broken, 0, c.lsn);
        Put32(broken, 24, c.clientLength);
        log.AddRaw(broken);
        log.AddRaw(LogRecord(400, 9, b, b.wRunsOffset, Bytes({0}), kPairs));
        log.Start(5);
        log.Add(LogRecord(500, 9, a, a.wRunsOffset, Bytes({0}), kPairs));
        Search(log, {a, b});

        ASSERT_TRUE(found) << c.what;
        ASSERT_EQ(scanner.UndoPairs().size(), 1u) << c.what;
        EXPECT_EQ(scanner.UndoPairs()[0].dwRecord, 40u) << c.what;
        EXPECT_EQ(unsized[0].llSize, kSize) << c.what;
        EXPECT_EQ(unsized[1].llSize, 0u) << c.what;
    }
}

TEST_F(NtfsLogFile, WhatIsKeptAndWhatIsNot)
{
    const UnsizedFileNode t = Target();
    const UnsizedFileNode elsewhere = Target(40, 101);   // same record number, another cluster
    struct Case {
        const char* what;
        QByteArray record;
        size_t undo, redo, sizes;
    } cases[] = {
        {"mapping pairs whose undo data begins with 0: the redo data is kept",
         LogRecord(100, 9, t, t.wRunsOffset, kPairs, Bytes({0, 1})), 0, 1, 0},
        {"mapping pairs one byte into the run list", LogRecord(100, 9, t, t.wRunsOffset + 1, Bytes({0}), kPairs), 1, 0, 0},
        {"mapping pairs at another attribute offset", LogRecord(100, 9, t, t.wRunsOffset + 2, Bytes({0}), kPairs), 0, 0, 0},
        {"new sizes with a nonzero attribute offset",
         LogRecord(100, 11, t, 8, QByteArray(32, '\0'), SizesUndo(kAllocated, kSize)), 0, 0, 0},
        {"a record of another cluster", LogRecord(100, 9, elsewhere, t.wRunsOffset, Bytes({0}), kPairs), 0, 0, 0},
    };
    for (const Case& c : cases) {
        LogImage log;
        log.Start(4);
        log.Add(c.record);
        Search(log);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(scanner.UndoPairs().size(), c.undo) << c.what;
        EXPECT_EQ(scanner.RedoPairs().size(), c.redo) << c.what;
        EXPECT_EQ(scanner.Sizes().size(), c.sizes) << c.what;
    }
}

TEST_F(NtfsLogFile, SizesComeOnlyWithARunListThatFitsThemAndTheVolume)
{
    const UnsizedFileNode t = Target();
    struct Case {
        const char* what;
        QByteArray pairsUndo, pairsRedo;
        quint64 allocated;
        quint64 expected;
    } cases[] = {
        {"redo run list and sizes that agree", Bytes({0}), kPairs, kAllocated, kSize},
        {"redo run list of another allocation", Bytes({0}), kPairs, 2 * kAllocated, 0},
        {"undo run list reaching past the volume's end", Bytes({0x21, 0x10, 0x00, 0x7F, 0}), Bytes({0}),
         kAllocated, 0},
    };
    for (const Case& c : cases) {
        LogImage log;
        log.Start(4);
        log.Add(LogRecord(100, 11, t, 0, QByteArray(32, '\0'), SizesUndo(c.allocated, kSize)));
        log.Add(LogRecord(200, 9, t, t.wRunsOffset, c.pairsRedo, c.pairsUndo));
        Search(log);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(unsized[0].llSize, c.expected) << c.what;
        EXPECT_EQ(unsized[0].runTable.isEmpty(), c.expected == 0) << c.what;
    }
}

TEST_F(NtfsLogFile, NothingQueuedOrNoRecordPagesFindsNothing)
{
    LogImage log;
    Search(log, {});
    EXPECT_FALSE(found) << "no queued files: no search";
    Search(log);
    EXPECT_TRUE(found) << "a log of unused pages is read and holds nothing";
    EXPECT_TRUE(scanner.UndoPairs().empty() && scanner.Sizes().empty());
    EXPECT_EQ(unsized[0].llSize, 0u);
}

} // namespace
