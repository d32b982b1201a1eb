#include "CarvingPass.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

constexpr quint64 kSector = 512;

// Text bytes of a given size: filler, then `tail` at its end.
QByteArray Filled(QByteArray head, int size, const QByteArray& tail = QByteArray())
{
    while (head.size() < size - tail.size())
        head += "sample data line\n";
    return head.left(size - tail.size()) + tail;
}

QByteArray Put32(QByteArray b, int at, quint32 v, bool bigEndian = true)
{
    if (b.size() < at + 4)
        b.resize(at + 4, '\0');
    if (bigEndian)
        qToBigEndian(v, b.data() + at);
    else
        qToLittleEndian(v, b.data() + at);
    return b;
}

QByteArray Put(QByteArray b, int at, const QByteArray& bytes)
{
    if (b.size() < at + bytes.size())
        b.resize(at + bytes.size(), '\0');
    b.replace(at, bytes.size(), bytes);
    return b;
}

QByteArray FileMaker(const char* version, int countAt, quint32 count, int size)
{
    QByteArray b(size, '\0');
    b = Put(b, 0, QByteArray("\x00\x01\x00\x00\x00\x02\x00\x01\x00\x05\x00\x02\x00\x02\xC0", 15));
    b = Put(b, 542, version);
    // The two bytes after the count tell a set count from a blank one.
    return count ? Put(Put32(b, countAt, count), countAt + 4, "\x01\x01") : b;
}

QByteArray PhotoCache(int jpegSlots)
{
    QByteArray b = Put(QByteArray(), 0, "iPhotoSegmentCache");
    const QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    b.resize(8 * kSector + 16 * kSector * 4, 'p');
    for (int i = 0; i < jpegSlots; ++i)
        b = Put(b, static_cast<int>(8 * kSector + 16 * kSector * i), jpeg);
    return b;
}

QByteArray Emlx(bool withPlist)
{
    const QByteArray message = Filled("Return-Path: <a@example.org>\nSubject: Hello World\n\n", 3000);
    QByteArray b = "3000\n" + message;
    if (withPlist)
        b += "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>subject</key>\n\t<string>Hello World"
             "</string>\n</dict>\n</plist>\n";
    return b;
}

} // namespace

TEST(ApplicationDataCarving, MacApplicationFiles)
{
    const QByteArray rps = Put32(Put(Put(QByteArray(), 0, "FORM"), 8, "RPS2"), 4, 3000 - 8) + QByteArray(2988, 'r');
    QByteArray mailDb = Put32(Put(QByteArray(1024, 'm'), 0, QByteArray("\x00\x00\x00\x03\x00\x00\x00\x01", 8)), 44, 5000);
    mailDb = Put(mailDb, 524, QByteArray("\x01\x18\xC2\x00", 4));
    const QByteArray script = Filled("FasdUAS 1.101.10\n", 4000, QByteArray("\xFA\xDE\xDE\xAD", 4));
    const QByteArray library = Filled(Filled("<?xml version=\"1.0\"?>\n", 400, "<key>Application Version</key>iTunes\n"),
                                      1048576, "</plist>");
    const QByteArray emlx = Emlx(true);
    ExpectFinds({
                    {"rps", rps, 3000, "RPS", QString()},
                    {"mail database", mailDb, 5000, "MBOX", QString()},
                    {"applescript", script, 4000, "SCPT", QString()},
                    {"library", library, 1048576, "ITL", QString()},
                    {"photo cache, three slots", PhotoCache(3), 8 * kSector + 48 * kSector, "IPHOTO", QString()},
                    {"photo cache, one slot", PhotoCache(1), 0, "", QString()},
                    {"emlx", emlx, static_cast<quint64>(emlx.size()), "EMLX", "Hello World"},
                    {"emlx without a property list", Emlx(false), 3005 + 1024 * kSector, "EMLX", QString()},
                },
                {31, 87, 88, 89, 90, 91, 130, 131, 132, 133, 134, 135, 136, 137, 138, 161}, 31);
}

TEST(ApplicationDataCarving, FileMakerVersions)
{
    ExpectFinds({
                    {"version 3", FileMaker("Pro 3.0", 2054, 99, 4096), 99 * 1024 + 2048, "FP3", QString()},
                    {"version 5", FileMaker("Pro 5.0", 2054, 99, 4096), 99 * 1024 + 2048, "FP5", QString()},
                    {"version 7", FileMaker("Pro 7.0", 4104, 99, 8192), 409600, "FP7", QString()},
                    {"version 7, no block count", FileMaker("Pro 7.0", 4104, 0, 8192), 4096 * kSector, "FP7",
                     QString()},
                },
                {127, 128, 129}, 127);
    // A version 5 database is not a version 3 one.
    ExpectFinds({{"version 5 as 3", FileMaker("Pro 5.0", 2054, 99, 4096), 0, "", QString()}}, {127}, 128);
}

TEST(ApplicationDataCarving, PublishingAndDrawingFiles)
{
    const QByteArray vectorWorks =
        Put32(Put(Put(QByteArray(200, '\0'), 0, QByteArray("\x00\x00\x08\x58\x00\x00\x00\x00", 8)), 58, "VectorWo"),
              84, 12345);
    const QByteArray notes = Put32(Put(QByteArray(200, 'n'), 0, QByteArray("\x1A\x00\x00\x04\x00\x00\x2B\x00", 8)),
                                   87, 7777, false);
    // FreeHand: the header's offset plus the version's addend, then the marker.
    const QByteArray agd2 = Put(Put32(Filled(Put(QByteArray(), 0, QByteArray("AGD2\xBE\xB8\xBB\xCD", 8)), 20000), 8, 2000),
                                17000, "PRVW");
    const QByteArray agd2Bare = Put32(Filled(Put(QByteArray(), 0, QByteArray("AGD2\xBE\xB8\xBB\xCD", 8)), 20000), 8, 2000);
    const QByteArray agd3Bare = Put32(Filled(Put(QByteArray(), 0, QByteArray("AGD3\xBE\xB8\xBB\xCC", 8)), 20000), 8, 2000);
    const QByteArray fh31 = Put(Put32(Filled("FH31", 6000), 8, 1000), 5000, QByteArray("\xFF\xFF\xFF\xFF", 4));
    const QByteArray ag = Put(Put32(Put32(Filled(Put(QByteArray(), 0, QByteArray("\x1C\x01\x00\x00\x02\x00\x04\x1C", 8)), 4000),
                                          88, 1000 - 103),
                                    1000, 2987),
                              1004, "AG");
    // MiniCad: the first word again at 20, records of 2000 bytes.
    QByteArray miniCad = Put(Put(Filled(QByteArray(), 2100), 0, QByteArray("\x00\x00\x07\xD0", 4)), 14, "VW");
    miniCad = Put(Put(miniCad, 20, QByteArray("\x00\x00\x07\xD0", 4)), 24, QByteArray("\x05\x79\x2C\xA4", 4));
    miniCad = Put(miniCad, 2020, QByteArray(8, '\0'));
    QByteArray miniCadLe = Put(Put(Filled(QByteArray(), 2100), 0, QByteArray("\x00\x00\x07\xD0", 4)), 14, "Ve");
    miniCadLe = Put(Put(miniCadLe, 20, QByteArray("\xD0\x07\x00\x00", 4)), 24, QByteArray("\xA4\x2C\x79\x05", 4));
    miniCadLe = Put(Put(miniCadLe, 2020, QByteArray("\x10\x00\x00\x00", 4)), 2024, "XXXX");
    ExpectFinds({
                    {"vectorworks", vectorWorks, 12345, "VWX", QString()},
                    {"lotus notes", notes, 7777, "NSF", QString()},
                    {"freehand agd2", agd2, 17000 + 12, "FH", QString()},
                    {"freehand agd2 without marker", agd2Bare, 102400, "FH", QString()},
                    {"freehand agd3 without marker", agd3Bare, 0, "", QString()},
                    {"freehand 3.1", fh31, 5004, "FH3", QString()},
                    {"freehand ag", ag, 1000 + 2987 + 13, "FH", QString()},
                    {"minicad big-endian", miniCad, 2020, "MCD", QString()},
                    {"minicad little-endian", miniCadLe, 2020, "MCD", QString()},
                },
                {151, 152, 153, 154, 155, 156, 162, 163, 165}, 151);
}

TEST(ApplicationDataCarving, InDesignPacketEnd)
{
    const auto document = [](bool withEnd) {
        QByteArray b(57344, ' ');
        b = Put(b, 0, QByteArray("\x06\x06\xED\xF5\xD8\x1D\x46\xE5\xBD\x31\xEF\xE7\xFE\x74\xB7\x1D", 16));
        b = Put(b, 16, "DOCUMENT");
        b[24] = 1;
        b = Put(b, 32768, QByteArray(4096, '\0'));
        b = Put(b, 36864, QByteArray(4096, '\0'));
        b = Put32(b, 32768 + 128, 10, false);
        // The packet after page 10, in the third page of the search.
        const int packet = 11 * 4096 + 36 + 2 * 4096;
        b = Put32(Put(b, packet, "<?xpacket begin="), packet - 4, 1000, false);
        if (withEnd)
            b = Put(b, packet + 1000 - 19, "<?xpacket end=");
        return b;
    };
    ExpectFinds({{"packet end", document(true), 57344, "INDD", QString()},
                 {"no packet end", document(false), 0, "", QString()}},
                {81}, 81);
}

// An AppleWorks document: tags found byte by byte, each chunk jumped over
// whole (a "CHNK" by the size in front of it, less 100), the "ETBL" chunk last.
TEST(ApplicationDataCarving, AppleWorksChunkWalk)
{
    QByteArray doc = Filled(QByteArray("\x06\x07\xE1\0BOBO", 8), 300);
    doc += QByteArray("DSET") + Put32(QByteArray(), 0, 100) + Filled(QByteArray(), 100);
    doc = Filled(doc, 458);
    doc = Put32(doc, 458, 400) + "CHNK";
    doc = Filled(doc, 758);
    doc += QByteArray("HDNI") + Put32(QByteArray(), 0, 20) + Filled(QByteArray(), 20);
    doc = Filled(doc, 816);
    doc += QByteArray("ETBL") + Put32(QByteArray(), 0, 16) + Filled(QByteArray(), 16);
    // A chunk that leads back to itself is damage, not a walk for ever.
    QByteArray loop = doc;
    loop.replace(458, 4, Put32(QByteArray(), 0, 2));
    ExpectFinds({{"document", doc, 840, "CWK", {}}, {"chunk leading back", loop, 0, "CWK", {}}}, {73}, 61);
}
