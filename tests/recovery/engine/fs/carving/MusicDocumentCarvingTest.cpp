#include "ByteFields.h"
#include "CarvingPass.h"
#include "DirectCheck.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A Finale file: the "ENIGMA BINARY" header of 512 bytes, then blocks of a
// 2-byte tag and a 32-bit length (which counts the whole block), then the end tag.
QByteArray Finale(bool bigEndian, const QList<QPair<QByteArray, quint32>>& blocks, const QByteArray& endTag)
{
    QByteArray f = QByteArray("ENIGMA BINARY") + QByteArray(512 - 13, '\0');
    for (const auto& b : blocks)
        f += b.first + (bigEndian ? Be32(b.second) : Le32(b.second)) + QByteArray(static_cast<int>(b.second) - 6, '\x5C');
    return f + endTag + QByteArray(4, '\x01');
}

// An Encore block: identifier, big-endian length, and its body (a measure
// block carries 54 more bytes than its length says).
QByteArray EncoreBlock(const char* id, quint32 length)
{
    const int extra = QByteArray(id) == "MEAS" ? 54 : 0;
    return QByteArray(id, 4) + Be32(length) + QByteArray(static_cast<int>(length) + extra, '\x3E');
}

QByteArray EncoreHeader(const char* mark)
{
    return QByteArray(mark, 4) + QByteArray(470 - 4, '\0');
}

// A session document with 256-byte units: block A of two units, block B of one.
QByteArray ProTools()
{
    QByteArray p = QByteArray("\x03" "0010", 5) + QByteArray(12, '\x20') + QByteArray("\0\1", 2);
    p += QByteArray(256 - p.size(), '\x20');
    const QByteArray a = QByteArray("\0\2", 2) + QByteArray(510, '\x41');
    const QByteArray b = QByteArray("\0\1", 2) + QByteArray(254, '\x42');
    p += a + b + a + b;
    // A gap of two 16-byte steps before the next block.
    p += QByteArray(32, '\x77') + b;
    return p;
}

class MusicDocumentCarving : public ::testing::Test
{
protected:
    QString Write(const QByteArray& bytes) { return WriteTempFile(dir, QStringLiteral("doc-%1.bin").arg(++count), bytes); }
    TempDir dir;
    int count = 0;
};

// Documents laid out by hand amid random bytes, each found at its sector;
// a Finale file ends where its end block starts, the others at the end of
// their last block.
TEST_F(MusicDocumentCarving, DocumentsAmidRandomBytesAreFoundWithTheirLength)
{
    const QByteArray le = Finale(false, {{QByteArray("\1\0", 2), 100}, {QByteArray("\2\0", 2), 300}}, QByteArray("\x13\0", 2));
    const QByteArray be = Finale(true, {{QByteArray("\0\1", 2), 200}, {QByteArray("\0\3", 2), 64}}, QByteArray("\0\x12", 2));
    const QByteArray encore = EncoreHeader("SCOW") + EncoreBlock("TITL", 20) + EncoreBlock("MEAS", 10) +
                              EncoreBlock("OMSD", 16) + QByteArray(5, '\xEE') + EncoreBlock("MEAS", 4) +
                              EncoreBlock("TEXT", 7);
    const QByteArray encore5 = EncoreHeader("SCO5") + EncoreBlock("FONT", 12) + EncoreBlock("LINE", 3);
    const QByteArray session = ProTools();
    const struct {
        QByteArray bytes;
        quint64 length;
        const char* extension;
    } cases[] = {
        {le, 512 + 100 + 300, "MUS"},
        {be, 512 + 200 + 64, "MUS"},
        {encore, static_cast<quint64>(encore.size()), "ENC"},
        {encore5, static_cast<quint64>(encore5.size()), "ENC"},
        {session, static_cast<quint64>(session.size()), "PTF"},
    };
    QList<QByteArray> samples;
    for (const auto& c : cases)
        samples << c.bytes;
    const PlacedSamples placed = PlaceSamples(dir.file(QStringLiteral("music.img")), samples, 51);
    const QList<CarvedFind> finds = CarveImage(placed.path, ShippedTypes());
    for (int i = 0; i < samples.size(); ++i) {
        const CarvedFind* f = FindAtSector(finds, placed.sectors[i]);
        ASSERT_NE(f, nullptr) << i;
        EXPECT_EQ(f->length, cases[i].length) << i;
        EXPECT_EQ(f->extension, QLatin1String(cases[i].extension)) << i;
    }
}

// Damaged chains give no file, and never a walk without end.
TEST_F(MusicDocumentCarving, DamagedChainsGiveNoFile)
{
    QByteArray zeroLength = Finale(false, {{QByteArray("\1\0", 2), 100}}, QByteArray("\x13\0", 2));
    zeroLength.replace(512 + 100 + 2, 4, Le32(0));
    zeroLength.replace(512 + 100, 2, QByteArray("\4\0", 2));
    // A block whose length leads out of the 20 MiB window.
    QByteArray outside = Finale(false, {{QByteArray("\1\0", 2), 100}}, QByteArray("\x13\0", 2));
    outside.replace(512 + 2, 4, Le32(30u << 20));
    QByteArray badTag = ProTools();
    badTag.replace(256, 2, QByteArray("\0\0", 2));
    QByteArray tooLarge = ProTools();
    tooLarge.replace(256, 2, Be16(0x0800));   // 2048 units of 256 bytes

    const struct {
        const char* name;
        QByteArray bytes;
        bool (RawFileSys::*check)(tagNTDIR*, quint64);
    } cases[] = {
        {"finale block of length 0", zeroLength, &RawFileSys::CheckFinale},
        {"finale chain leaves the window", outside, &RawFileSys::CheckFinale},
        {"encore unknown first block", EncoreHeader("SCOW") + EncoreBlock("ABCD", 10), &RawFileSys::CheckEncore},
        {"session tag A of 0", badTag, &RawFileSys::CheckProToolsSession},
        {"session block A too large", tooLarge, &RawFileSys::CheckProToolsSession},
    };
    for (const auto& k : cases) {
        DirectCheck d(Write(k.bytes + QByteArray(4096, '\x7A')));
        const bool found = (d.raw.*k.check)(&d.entry, 0);
        EXPECT_FALSE(found && d.entry.llSize != 0) << k.name;
    }
}

} // namespace
