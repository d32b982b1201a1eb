/*
 * Builds small camera raw files byte by byte, hides them among random sectors and checks what the
 * carver makes of them. Each builder returns the bytes of one sample, and RawImage writes a set of
 * samples to disk and remembers the sector of each. The tests then either call single validators
 * at those sectors through DirectCheck, or run CarveImage over the whole image so that the shipped
 * type table picks the validator. Expected lengths are sums of positions and sizes that the
 * builders wrote, so a change to a builder needs the same change in the case table. The last test
 * feeds cut and overwritten samples to the fuzz entry point.
 */
#include "ByteFields.h"
#include "CarvingPass.h"
#include "DirectCheck.h"
#include "TestSupport.h"
#include "TiffBytes.h"
#include "TiffFuzzInput.h"

#include "recovery/engine/fs/carving/CameraPreviews.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Samples start on multiples of this size, and sector numbers in the tests count in it.
constexpr quint32 kSector = 512;

// The generator is seeded by the caller, so the same seed gives the same bytes and a failure can
// be repeated.
QByteArray Noise(int size, quint32 seed)
{
    QByteArray bytes(size, 0);
    QRandomGenerator gen(seed);
    for (char& c : bytes)
        c = static_cast<char>(gen.generate());
    return bytes;
}

// Samples written one after another into an image of random bytes, each at a
// sector start with random sectors between them.
struct RawImage {
    QString path;
    QByteArray bytes;
    // Start sector of each sample, by its name. Looking up an unknown name in a const image gives
    // 0, which is a sector of noise.
    QMap<QString, quint64> sectorOf;

    // A QMap is walked in key order, so samples stand in the image by name and not in the order
    // they were listed. A sample that must come last needs a name that sorts last. The path takes
    // the seed as passed in, before the loop counts it up, so images of one test need different
    // seeds to keep separate files.
    RawImage(const TempDir& dir, const QMap<QString, QByteArray>& samples, quint32 seed)
        : path(dir.file(QStringLiteral("raw-%1.img").arg(seed)))
    {
        bytes = Noise(16 * kSector, seed);
        for (auto it = samples.begin(); it != samples.end(); ++it) {
            // Read before the sample is appended. The size is a multiple of 512 here, so the
            // division is exact; the 16 leading sectors put the first sample at sector 16.
            sectorOf[it.key()] = bytes.size() / kSector;
            bytes += it.value();
            ++seed;
            // Fills the last sector and adds three to seven more. With 32 bytes used in the last
            // sector the fill is 480; the outer remainder makes it 0, not 512, when the sample
            // ends on a sector boundary.
            bytes += Noise((kSector - bytes.size() % kSector) % kSector + kSector * (3 + seed % 5), seed);
        }
        // The file is a local object, so it is flushed and closed when the constructor returns,
        // before a test opens the path.
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }
};

using E = TiffBytes::Entry;

// Nikon: the maker note's own TIFF header, its quality text and preview directory.
QByteArray Nikon(const char* quality)
{
    // The size is the end of the raw strip, 4096 + 20000, which is the length the validator must
    // report.
    TiffBytes t(false, 24096);
    t.Directory(8, {t.Text(0x010F, 200, "NIKON CORPORATION"), t.Text(0x0110, 230, "NIKON D70"),
                    t.Text(0x0132, 250, "2009:05:17 14:03:21"), E{0x014A, kLong, 1, 400},
                    E{0x8769, kLong, 1, 500}});
    // Raw directory, reached through tag 0x014A. It gives the 3008x2000 of the title and the strip
    // that ends the file.
    t.Directory(400, {E{0x0100, kLong, 1, 3008}, E{0x0101, kLong, 1, 2000}, E{0x0111, kLong, 1, 4096},
                      E{0x0117, kLong, 1, 20000}});
    t.Directory(500, {E{0x927C, kUndefined, 300, 600}});
    t.Put(600, QByteArray("Nikon\0\2\x10\0\0II\x2A\0\x08\0\0\0", 18));
    // Maker-note offsets count from its TIFF header at 610.
    t.Put(710, quality);
    // Both values are relative: the quality text at 100 is byte 710 of the file, the preview
    // directory at 200 is byte 810. The quality text decides acceptance, since "RAW" passes and
    // "FINE" is refused in the cases.
    t.Directory(618, {E{0x0004, 2, 8, 100}, E{0x0011, kLong, 1, 200}});
    // The preview position 300 is relative too, so the expected preview starts at 610 + 300 = 910.
    t.Directory(810, {E{0x0201, kLong, 1, 300}, E{0x0202, kLong, 1, 1000}});
    t.Put(910, QByteArray("\xFF\xD8\xFF\xDB", 4));
    return t.bytes;
}

// Canon CR2: strip end, the appended block at X of Y bytes and a "CANON " trailer.
QByteArray Cr2(quint32 blockAt, quint32 blockSize, bool trailer)
{
    // The header's second half holds "CR" and then BC 02 00 00, little-endian 700, the position of
    // the raw directory written below. The first directory is at 16 instead of 8 to make room for
    // it.
    TiffBytes t(false, 9200, QByteArray("II\x2A\0\x10\0\0\0CR\2\0\xBC\2\0\0", 16));
    t.Directory(16, {t.Text(0x010F, 300, "Canon"), t.Text(0x0110, 320, "Canon EOS 5D"), E{0x0111, kLong, 1, 5000},
                     E{0x0117, kLong, 1, 1000}, E{0x8769, kLong, 1, 400}}, 800);
    t.Directory(400, {E{0x927C, kUndefined, 100, 500}, E{0xA002, kLong, 1, 4368}, E{0xA003, kLong, 1, 2912}});
    t.Directory(500, {E{0x0015, kLong, 1, 0}, E{0x0083, kLong, 1, blockAt}});
    // Overwrites the value field of the first maker-note entry: 2 bytes of entry count, then 8
    // bytes of tag, type and count, so byte 510. The size is stored big-endian although the rest
    // of the file is little-endian.
    t.Put(500 + 2 + 8, Be32(blockSize));
    // The raw strip ends at 6000 + 3000 = 9000. Without an appended block the trailer is looked
    // for there, and the file ends at 9000 + 100 + 92 = 9192. With a block at 9500 of 2000 bytes
    // it ends at 11500, beyond the bytes of this sample.
    t.Directory(700, {E{0x0111, kLong, 1, 6000}, E{0x0117, kLong, 1, 3000}});
    t.Directory(800, {E{0x0201, kLong, 1, 7000}, E{0x0202, kLong, 1, 500}});
    if (trailer) {
        t.Put(9000, "CANON ");
        t.Put(9024, Be32(100));
    }
    return t.bytes;
}

// The version flag only matters together with subIfds: when false, the tag becomes the
// neighbouring 0xC613 and the file must be refused. The form without sub-directories carries an
// XMP entry instead.
QByteArray Dng(bool version, bool subIfds)
{
    TiffBytes t(false, 12048);
    if (subIfds)
        t.Directory(8, {t.Text(0x010F, 300, "Adobe"), t.Text(0x0110, 320, "Test DNG"), E{0x014A, kLong, 1, 600},
                        E{static_cast<quint16>(version ? 0xC612 : 0xC613), 1, 4, 0x00000401}});
    else
        t.Directory(8, {t.Text(0x010F, 300, "Adobe"), t.Text(0x0110, 320, "Test DNG"),
                        E{0x02BC, 1, 50, 400}, E{0xC612, 1, 4, 0x00000401}});
    // Written in both forms, but only the form with tag 0x014A points to it. The other form
    // therefore has no raw directory, and its length is 8 + 2 + 4 * 12 + 4 + 50 = 112, whatever
    // position the XMP entry names.
    t.Directory(600, {E{0x0111, kLong, 1, 2048}, E{0x0117, kLong, 1, 10000}});
    return t.bytes;
}

// With subIfds the raw strip is in a directory of its own and the file ends at 2048 + 8000.
// Without it, the first directory has a byte count but no offset, so the end is worked out from
// the maker note: 700 + 1000 + 5000 = 6700. The two directories at the end are always written;
// each form links to just one of them.
QByteArray Sony(const QByteArray& model, bool subIfds)
{
    TiffBytes t(false, 10048);
    if (subIfds)
        t.Directory(8, {t.Text(0x010F, 200, "SONY"), t.Text(0x0110, 210, model), E{0x014A, kLong, 1, 400},
                        E{0x0201, kLong, 1, 1000}, E{0x0202, kLong, 1, 200}});
    else
        t.Directory(8, {t.Text(0x010F, 200, "SONY"), t.Text(0x0110, 210, model), E{0x0117, kLong, 1, 5000},
                        E{0x8769, kLong, 1, 300}});
    t.Directory(300, {E{0x927C, kUndefined, 1000, 700}});
    t.Directory(400, {E{0x0111, kLong, 1, 2048}, E{0x0117, kLong, 1, 8000}});
    return t.bytes;
}

// Byte counts before offsets: the file still ends at their sum.
QByteArray Mamiya()
{
    TiffBytes t(true, 8024);
    t.Directory(8, {t.Text(0x010F, 200, "Mamiya"), t.Text(0x0110, 210, "ZD"), E{0x014A, kLong, 1, 400}});
    // The entry's value 400 is not the directory itself but the place of a pointer to it, so the
    // reader has to follow two steps to reach 500.
    t.U32(400, 500);
    // A short in a big-endian file fills the first two bytes of the four-byte value field, hence
    // the shift by 16.
    t.Directory(500, {E{0x0100, kShort, 1, 3000u << 16}, E{0x0101, kShort, 1, 2000u << 16},
                      E{0x0117, kLong, 1, 7000}, E{0x0111, kLong, 1, 1024}});
    return t.bytes;
}

// The preview sits in a chain of "PKTS" blocks that the validator must walk. Each block has its
// data size at 48 and its data at 52, so the next one starts at 52 plus that size: 600 + 52 + 20 =
// 672, then 672 + 52 + 10 = 734. The third block's data at 734 + 52 = 786 is the JPEG of 300
// bytes.
QByteArray Leaf()
{
    TiffBytes t(true, 11048);
    // Tiles take the place of strips here: offset 2048 and byte count 9000 give the length 11048.
    t.Directory(8, {E{0x0100, kLong, 1, 4080}, E{0x0101, kLong, 1, 5440}, E{0x0145, kLong, 1, 9000},
                    E{0x0144, kLong, 1, 2048}, E{0x8606, kUndefined, 700, 600}});
    t.Put(600, QByteArray("PKTS\0\0\0\1camera_profile", 22));
    t.U32(648, 20);
    t.Put(672, "PKTS");
    t.U32(720, 10);
    t.Put(734, "PKTS");
    t.U32(782, 300);
    t.Put(786, QByteArray("\xFF\xD8\xFF\xE0", 4));
    return t.bytes;
}

// The header has "U" where a plain TIFF has 2A. Size and raw data come from the first directory,
// and tag 0x002E holds the embedded JPEG, 400 bytes at 1000. The shorts need no shift because the
// file is little-endian.
QByteArray Panasonic()
{
    TiffBytes t(false, 8048, QByteArray("IIU\0\x08\0\0\0", 8));
    t.Directory(8, {E{0x0002, kShort, 1, 3000}, E{0x0003, kShort, 1, 2000}, E{0x002E, kUndefined, 400, 1000},
                    t.Text(0x010F, 200, "Panasonic"), t.Text(0x0110, 220, "DMC-G1"), E{0x0117, kLong, 1, 6000},
                    E{0x0111, kLong, 1, 2048}});
    t.Put(1000, QByteArray("\xFF\xD8\xFF\xE1", 4));
    return t.bytes;
}

// Minolta: a PRD block sizes the image; a TTW block holds a big-endian TIFF.
QByteArray Mrw(quint32 area, quint16 height, quint16 width, quint8 bits)
{
    // Only 512 bytes are built, while the expected lengths run to millions or billions: they are
    // computed from the header fields, not from the sample's size.
    TiffBytes t(true, 512, QByteArray("\0MRM", 4));
    // Bytes from position 8 to the image data, so the data start at area + 8. An area of 200 puts
    // them at 208.
    t.U32(4, area);
    t.Put(8, QByteArray("\0PRD", 4));
    // The block's data run from 16 to 40, which is where the next block's name must stand.
    t.U32(12, 24);
    t.U16(8 + 16, height);
    t.U16(8 + 18, width);
    t.Put(8 + 24, QByteArray(1, static_cast<char>(bits)));
    t.Put(40, QByteArray("\0TTW", 4));
    t.U32(44, 200);
    t.Put(48, QByteArray("MM\0\x2A\0\0\0\x08", 8));
    // Texts count from the TIFF structure at 48.
    t.Directory(56, {E{0x010F, 2, 8, 100}, E{0x0132, 2, 20, 120}});
    t.Put(148, QByteArray("MINOLTA\0", 8));
    t.Put(168, QByteArray("2005:01:02 03:04:05\0", 20));
    return t.bytes;
}

// Offsets in the records count from the end of the 32-byte header, so the preview record with
// offset 1000 means byte 1032. The validator has to go from the record table to an inner heap and
// read name, size and model there.
QByteArray Crw()
{
    TiffBytes t(false, 3100, QByteArray("II", 2));
    t.U32(2, 32);
    t.Put(6, "HEAPCCDR");
    t.Put(42, QByteArray("\x31\x10\x22\0\0\0", 6));
    // Writes one ten-byte record: type, size, offset. Consecutive records therefore stand ten
    // bytes apart.
    const auto record = [&](int at, quint16 type, quint32 size, quint32 offset) {
        t.U16(at, type);
        t.U32(at + 2, size);
        t.U32(at + 6, offset);
    };
    record(48, 0x2007, 500, 1000);
    record(58, 0x300B, 0, 0);
    record(74, 0x0816, 0, 100);
    record(84, 0x1810, 0, 200);
    record(94, 0x2807, 0, 300);
    record(104, 0x300A, 0, 2000);
    // Offset of the closing record table, again from 32, so its count is at 3032. Five records
    // make the file end at 3032 + 2 + 50 + 4 = 3088.
    t.U32(114, 3000);
    t.U16(3032, 5);
    // The ImageProps heap at 32 + 2000.
    t.Put(2132, QByteArray("IMG_0001\0", 9));
    // Width and height are at offset 200 of the inner heap, 2032 + 200. The model text below
    // starts 32 bytes into the record with offset 300: 2032 + 300 + 32 = 2364.
    t.U32(2232, 3072);
    t.U32(2236, 2048);
    t.Put(2364, QByteArray("Canon EOS D60\0", 14));
    return t.bytes;
}

// The words at 488 and 492 place the JPEG at 512 with 6000 bytes. Those at 504 and 508 add up to
// the file's length, 120000, far beyond the 1024 bytes built here.
QByteArray Raf()
{
    TiffBytes t(true, 1024, "FUJIFILMCCD-RAW ");
    t.U32(488, 512);
    t.U32(492, 6000);
    t.U32(504, 20000);
    t.U32(508, 100000);
    t.Put(512, QByteArray("\xFF\xD8\xFF\xE1\0\0Exif\0\0MM\0\x2A\0\0\0\x08", 20));
    // Exif offsets count from its TIFF header at 524.
    t.Directory(532, {E{0x010F, 2, 9, 100}, E{0x0110, 2, 14, 120}, E{0x0132, 2, 20, 140}}, 200);
    t.Put(624, QByteArray("FUJIFILM\0", 9));
    t.Put(644, QByteArray("FinePix S5Pro\0", 14));
    t.Put(664, QByteArray("2007:01:02 03:04:05\0", 20));
    // Second Exif directory, at 524 + 200. Its thumbnail offset counts from 524 as well, so the
    // second preview is expected at 824.
    t.Directory(724, {E{0x0201, kLong, 1, 300}, E{0x0202, kLong, 1, 50}});
    return t.bytes;
}

// The section table at 64 lists an image section at 300 and a property section at 2000. The image
// section supplies the size 2640x1760 and, 28 bytes in, the JPEG at 328, whose Exif data give
// maker, model and date. The word at 136 sets the length: 50000 + 76.
QByteArray X3f()
{
    TiffBytes t(false, 2200, "FOVb");
    t.Put(64, QByteArray("SECd\0\0\2\0", 8));
    t.U32(72, 2);
    t.U32(76, 300);
    t.U32(80, 1030);
    t.Put(84, "IMAG");
    t.U32(88, 2000);
    t.U32(92, 100);
    t.Put(96, "PROP");
    t.U32(136, 50000);
    t.Put(300, QByteArray("SECi\0\0\2\0", 8));
    t.U32(316, 2640);
    t.U32(320, 1760);
    t.Put(328, QByteArray("\xFF\xD8\xFF\xE1", 4));
    // The preview's big-endian Exif data, offsets from 340.
    TiffBytes exif(true, 300);
    // This block is built apart with its own offsets from 0 and its own byte order, big-endian
    // inside a little-endian file, and is then copied to 340 as a whole.
    exif.Directory(8, {E{0x010F, 2, 6, 200}, E{0x0110, 2, 5, 220}, E{0x0132, 2, 20, 240}});
    exif.Put(200, QByteArray("SIGMA\0", 6));
    exif.Put(220, QByteArray("SD14\0", 5));
    exif.Put(240, QByteArray("2008:02:03 04:05:06\0", 20));
    t.Put(340, exif.bytes);
    return t.bytes;
}

// The chain runs from the directory at 8 to 300 and, if third is set, on to 350. That third
// directory holds the large preview which also ends the file, 5000 + 3000. Without it the chain
// stops at 300 and the file must be refused, though the bytes at 350 are still written.
QByteArray Pentax(bool third)
{
    TiffBytes t(true, 8000);
    t.Directory(8, {E{0x0100, kLong, 1, 3008}, E{0x0101, kLong, 1, 2000}, t.Text(0x010F, 200, "PENTAX Corporation"),
                    t.Text(0x0110, 230, "PENTAX K10D"), E{0x8769, kLong, 1, 400}}, 300);
    t.Directory(300, {E{0x0103, kShort, 1, 6u << 16}}, third ? 350 : 0);
    t.Directory(350, {E{0x0201, kLong, 1, 5000}, E{0x0202, kLong, 1, 3000}});
    t.Directory(400, {E{0x927C, kUndefined, 100, 500}});
    t.Put(500, QByteArray("AOC\0MM", 6));
    // The maker note starts with six bytes, then its directory at 506. Tag 0x0003 is the preview's
    // length and 0x0004 its position, which counts from the start of the file.
    t.Directory(506, {E{0x0003, kLong, 1, 700}, E{0x0004, kLong, 1, 2000}});
    return t.bytes;
}

// The maker-note preview at 1000 counts from the note's own start, so it is expected at 600 + 1000
// = 1600. The second preview, from the linked directory at 300, counts from the start of the file.
QByteArray Olympus()
{
    TiffBytes t(false, 14096, QByteArray("IIRO\x08\0\0\0", 8));
    t.Directory(8, {E{0x0100, kLong, 1, 3008}, E{0x0101, kLong, 1, 2000}, t.Text(0x010F, 200, "OLYMPUS IMAGING CORP."),
                    t.Text(0x0110, 230, "E-500"), E{0x0111, kLong, 1, 4096}, E{0x0117, kLong, 1, 10000},
                    E{0x8769, kLong, 1, 400}}, 300);
    t.Directory(300, {E{0x0201, kLong, 1, 2000}, E{0x0202, kLong, 1, 500}});
    t.Directory(400, {E{0x927C, kUndefined, 100, 600}});
    t.Put(600, QByteArray("OLYMPUS\0II\3\0", 12));
    t.Directory(612, {E{0x0100, kUndefined, 800, 1000}});
    return t.bytes;
}

// No maker tag 0x010F is given; the maker part of the title comes from the description in 0x010E.
// The 5000 bytes at 3000 in the maker note are both the preview and the end of the file.
QByteArray Epson()
{
    TiffBytes t(false, 8000);
    t.Directory(8, {t.Text(0x010E, 200, "EPSON R-D1"), t.Text(0x0110, 220, "R-D1"), E{0x8769, kLong, 1, 300}});
    t.Directory(300, {E{0x927C, kUndefined, 100, 400}});
    t.Put(400, QByteArray("EPSON\0\1\0", 8));
    t.Directory(408, {E{0x0280, kUndefined, 5000, 3000}});
    return t.bytes;
}

// The JPEG alone sets the length, 1000 + 4000. The cases expect neither a title nor a preview for
// it.
QByteArray KodakTiff()
{
    TiffBytes t(false, 5000);
    t.Directory(8, {t.Text(0x0110, 200, "KODAK DCS Pro SLR/n"), E{0x0201, kLong, 1, 1000}, E{0x0202, kLong, 1, 4000}});
    return t.bytes;
}

// Kodak: the model text with the maker eight bytes before it; one or three sub-directories.
QByteArray KodakRaw(bool three)
{
    TiffBytes t(true, three ? 28193 : 24096);
    // One sub-directory fits into the value field as its position, 400. Three do not, so the value
    // is then the position of a list at 500.
    t.Directory(8, {E{0x00FE, kLong, 1, 0}, E{0x0110, 2, 12, 208}, E{0x014A, kLong, three ? 3u : 1u, three ? 500u : 400u}});
    t.Put(200, "Kodak");
    t.Put(208, QByteArray("DCS Pro 14N\0", 12));
    t.Directory(400, {E{0x00FE, kLong, 1, 0}, E{0x0111, kLong, 1, 4096}, E{0x0117, kLong, 1, 20000}});
    // List of three positions. No directory is written at 600, and the one at 700 is marked as a
    // reduced image, so the length has to come from the strip of the directory at 800: 8192 +
    // 20000, plus one.
    t.U32(500, 600);
    t.U32(504, 700);
    t.U32(508, 800);
    t.Directory(700, {E{0x00FE, kLong, 1, 1}, E{0x0111, kLong, 1, 4096}, E{0x0117, kLong, 1, 100}});
    t.Directory(800, {E{0x00FE, kLong, 1, 0}, E{0x0111, kLong, 1, 8192}, E{0x0117, kLong, 1, 20000}});
    return t.bytes;
}

// The first directory has one JPEG and the linked directory at 300 another, which become the first
// and second preview. Size and raw strip come from the sub-directory at 400.
QByteArray SonySr2()
{
    TiffBytes t(false, 24096);
    t.Directory(8, {t.Text(0x010F, 200, "SONY"), t.Text(0x0110, 210, "DSC-R1"), E{0x014A, kLong, 1, 400},
                    E{0x0201, kLong, 1, 2000}, E{0x0202, kLong, 1, 600}}, 300);
    t.Directory(300, {E{0x0201, kLong, 1, 3000}, E{0x0202, kLong, 1, 100}});
    t.Directory(400, {E{0x0100, kLong, 1, 3888}, E{0x0101, kLong, 1, 2592}, E{0x0111, kLong, 1, 4096},
                      E{0x0117, kLong, 1, 20000}});
    return t.bytes;
}

// A new fixture object is made for each test, so each has its own temporary directory and images
// are not shared.
class RawCarving : public ::testing::Test
{
protected:
    TempDir dir;
};

// Plain TIFFs written by ImageMagick, libtiff and exiftool amid random bytes:
// found by the shipped table at their sectors with their exact lengths.
TEST_F(RawCarving, PlainTiffsAmidRandomBytes)
{
    QMap<QString, QByteArray> samples;
    for (const char* name : {"tiff-le.tiff", "tiff-strips.tiff", "tiff-be.tiff", "tiff-named.tiff"})
        samples[name] = FileContents(FixturePath(name));
    // The seed sets both the noise and the image's file name.
    const RawImage image(dir, samples, 21);
    const QList<CarvedFind> finds = CarveImage(image.path, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_FALSE(it.value().isEmpty());
        const auto f = std::find_if(finds.begin(), finds.end(),
                                    [&](const CarvedFind& c) { return c.sector == image.sectorOf[it.key()]; });
        ASSERT_NE(f, finds.end());
        EXPECT_EQ(f->length, static_cast<quint64>(it.value().size()));
        EXPECT_EQ(f->extension, QStringLiteral("TIFF"));
    }
    // The title ends in the sector number, so it can be compared only once the sample's place in
    // the image is known.
    const quint64 named = image.sectorOf["tiff-named.tiff"];
    const auto f = std::find_if(finds.begin(), finds.end(), [&](const CarvedFind& c) { return c.sector == named; });
    ASSERT_NE(f, finds.end());
    EXPECT_EQ(f->title, QStringLiteral("(2010-05-12 10-22-33)NIKON D70-300x200-%1").arg(named));
    // The same date as in the title, as fourteen digits without separators.
    EXPECT_STREQ(reinterpret_cast<const char*>(f->entry.reserved106), "20100512102233");

    // A TIFF given the DNG tags by tiffset, whose first directory now stands
    // behind the strip: the plain TIFF check leaves it, and with no raw
    // directory the negative ends with that directory and its link.
    const QByteArray dng = FileContents(FixturePath("tiff-dng.dng"));
    // Position and entry count of the first directory, read as little-endian. The end of the file
    // is then i0 + 2 for the count, 12 bytes an entry and 4 for the link.
    const quint32 i0 = qFromLittleEndian<quint32>(dng.constData() + 4);
    const quint16 n0 = qFromLittleEndian<quint16>(dng.constData() + i0);
    const RawImage withDng(dir, {{"dng", dng}}, 25);
    DirectCheck d(withDng.path);
    const quint64 sector = withDng.sectorOf["dng"];
    EXPECT_FALSE(d.raw.CheckTiff(&d.entry, sector));
    // Validators leave their title in this member, so it is emptied to let the check for an empty
    // name below speak of CheckDng alone.
    d.raw.strCarvedTitle.clear();
    ASSERT_TRUE(d.raw.CheckDng(&d.entry, sector));
    EXPECT_EQ(d.entry.llSize, i0 + 12ull * n0 + 6);
    // Its texts lie beyond the first three sectors, where the check does not look: no name.
    EXPECT_TRUE(d.raw.strCarvedTitle.isEmpty()) << qPrintable(d.raw.strCarvedTitle);
}

// Camera raws laid out by hand: each validator's length, previews and name,
// and the near misses it must refuse.
TEST_F(RawCarving, CameraRawsLaidOutByHand)
{
    const QMap<QString, QByteArray> samples{
        {"nikon", Nikon("RAW    ")},       {"nikon-fine", Nikon("FINE   ")},
        {"cr2-trailer", Cr2(0, 0, true)},  {"cr2-block", Cr2(9500, 2000, false)},
        {"dng", Dng(true, true)},          {"dng-no-version", Dng(false, true)},
        {"dng-xmp", Dng(true, false)},     {"srf", Sony("DSC-R1", false)},
        {"arw", Sony("DSLR-A100", true)},  {"mamiya", Mamiya()},
        {"leaf", Leaf()},                  {"panasonic", Panasonic()},
        {"mrw", Mrw(200, 2000, 3008, 0)},  {"mrw-huge", Mrw(200, 65535, 65535, 16)},
        // Last in the image: its capped block area reads to the end of the source.
        {"zmrw-area-4g", Mrw(0xFFFFFFF0u, 2000, 3008, 12)},
        {"crw", Crw()}, {"raf", Raf()}, {"x3f", X3f()}, {"pentax", Pentax(true)}, {"pentax-two", Pentax(false)},
        {"olympus", Olympus()}, {"epson", Epson()}, {"kodak-tiff", KodakTiff()}, {"kodak", KodakRaw(false)},
        {"kodak-three", KodakRaw(true)}, {"sr2", SonySr2()},
    };
    const RawImage image(dir, samples, 22);
    // One checker and one result entry serve every case, so values of one case stay in the entry
    // until a later check overwrites them.
    DirectCheck d(image.path);
    using Check = std::function<bool(quint64)>;
    RawFileSys& r = d.raw;
    tagNTDIR* e = &d.entry;
    // Binds each validator to the shared entry, leaving the sector as the only argument. The Kodak
    // one appears three times because its last argument matters: the same sample passes with 2 and
    // is refused with 1 and 3.
    const QMap<QString, Check> checks{
        {"nikon", [&](quint64 s) { return r.CheckNikonNef(e, s); }},
        {"cr2", [&](quint64 s) { return r.CheckCanonCr2(e, s); }},
        {"dng", [&](quint64 s) { return r.CheckDng(e, s); }},
        {"srf", [&](quint64 s) { return r.CheckSonySrf(e, s); }},
        {"arw", [&](quint64 s) { return r.CheckSonyArw(e, s); }},
        {"mamiya", [&](quint64 s) { return r.CheckMamiyaMos(e, s); }},
        {"leaf", [&](quint64 s) { return r.CheckLeafMos(e, s); }},
        {"panasonic", [&](quint64 s) { return r.CheckPanasonicRaw(e, s, &d.skip); }},
        {"mrw", [&](quint64 s) { return r.CheckMinoltaMrw(e, s); }},
        {"crw", [&](quint64 s) { return r.CheckCanonCrw(e, s); }},
        {"raf", [&](quint64 s) { return r.CheckFujiRaf(e, s); }},
        {"x3f", [&](quint64 s) { return r.CheckSigmaX3f(e, s); }},
        {"pentax", [&](quint64 s) { return r.CheckPentaxPef(e, s); }},
        {"olympus", [&](quint64 s) { return r.CheckOlympusOrf(e, s); }},
        {"epson", [&](quint64 s) { return r.CheckEpsonErf(e, s); }},
        {"kodak-tiff", [&](quint64 s) { return r.CheckKodakTiff(e, s); }},
        {"kodak1", [&](quint64 s) { return r.CheckKodakRaw(e, s, 1); }},
        {"kodak2", [&](quint64 s) { return r.CheckKodakRaw(e, s, 2); }},
        {"kodak3", [&](quint64 s) { return r.CheckKodakRaw(e, s, 3); }},
        {"sr2", [&](quint64 s) { return r.CheckSonySr2(e, s); }},
    };
    const struct {
        const char* sample;
        const char* check;
        bool accepted;
        quint64 length;
        // Offset and length. Where no preview is found, most accepted samples expect offset 0 and
        // the file's own length. This field has 32 bits, so a longer file leaves only the low
        // part: 4303991288 bytes for "zmrw-area-4g" become 9023992.
        quint32 preview1[2];
        quint32 preview2[2];
        const char* title;   // %1: the sector
    } cases[] = {
        {"nikon", "nikon", true, 24096, {910, 1000}, {0, 0}, "(2009-05-17 14-03-21)NIKON CORPORATION NIKON D70-3008x2000-%1"},
        {"nikon-fine", "nikon", false, 0, {0, 0}, {0, 0}, ""},
        {"dng", "nikon", false, 0, {0, 0}, {0, 0}, ""},
        {"cr2-trailer", "cr2", true, 9000 + 100 + 92, {5000, 1000}, {7000, 500}, "Canon Canon EOS 5D-4368x2912-%1"},
        {"cr2-block", "cr2", true, 9500 + 2000, {5000, 1000}, {7000, 500}, "Canon Canon EOS 5D-4368x2912-%1"},
        {"nikon", "cr2", false, 0, {0, 0}, {0, 0}, ""},
        {"dng", "dng", true, 2048 + 10000, {0, 12048}, {0, 0}, "Adobe Test DNG-%1"},
        {"dng-no-version", "dng", false, 0, {0, 0}, {0, 0}, ""},
        // No raw directory: the end of IFD0 and its next-directory field, then the XMP packet behind it.
        {"dng-xmp", "dng", true, 8 + 12 * 4 + 6 + 50, {0, 8 + 12 * 4 + 6 + 50}, {0, 0}, "Adobe Test DNG-%1"},
        // The raw data follow the maker note: its position and size plus the strip's byte count.
        {"srf", "srf", true, 700 + 1000 + 5000, {0, 6700}, {0, 0}, "SONY DSC-R1-%1"},
        {"srf", "arw", false, 0, {0, 0}, {0, 0}, ""},
        {"arw", "arw", true, 2048 + 8000, {1000, 200}, {0, 0}, "SONY DSLR-A100-%1"},
        {"arw", "srf", false, 0, {0, 0}, {0, 0}, ""},
        {"mamiya", "mamiya", true, 1024 + 7000, {0, 8024}, {0, 0}, "Mamiya ZD-3000x2000-%1"},
        {"leaf", "leaf", true, 2048 + 9000, {786, 300}, {0, 0}, "4080x5440-%1"},
        {"panasonic", "panasonic", true, 2048 + 6000, {1000, 400}, {0, 0}, "Panasonic DMC-G1-3000x2000-%1"},
        // Bits 0 count as 12: 3008 x 2000 x 12 / 8 bytes behind the 8-byte header and the block area.
        {"mrw", "mrw", true, 200 + 8 + 9024000, {0, 9024208}, {0, 0}, "(2005-01-02 03-04-05)MINOLTA-3008x2000-%1"},
        {"mrw-huge", "mrw", true, 200 + 8 + 65535ull * 65535 * 2, {0, static_cast<quint32>(200 + 8 + 65535ull * 65535 * 2)}, {0, 0}, "(2005-01-02 03-04-05)MINOLTA-%1"},
        {"zmrw-area-4g", "mrw", true, 0xFFFFFFF0ull + 8 + 9024000, {0, static_cast<quint32>(0xFFFFFFF0ull + 8 + 9024000)}, {0, 0}, "(2005-01-02 03-04-05)MINOLTA-3008x2000-%1"},
        // The record table after the ImageProps record: its offset, a count and ten bytes a record.
        {"crw", "crw", true, 32 + 3000 + 2 + 10 * 5 + 4, {1032, 500}, {0, 0}, "IMG_0001Canon EOS D60-3072x2048-%1"},
        // Big-endian Exif: the two header words just before the JPEG.
        {"raf", "raf", true, 100000 + 20000, {512, 6000}, {824, 50}, "(2007-01-02 03-04-05)FUJIFILM FinePix S5Pro-%1"},
        {"x3f", "x3f", true, 50000 + 76, {328, 1000}, {0, 0}, "(2008-02-03 04-05-06)SIGMA SD14-2640x1760-%1"},
        {"pentax", "pentax", true, 5000 + 3000, {5000, 3000}, {2000, 700}, "PENTAX Corporation PENTAX K10D-3008x2000-%1"},
        {"pentax-two", "pentax", false, 0, {0, 0}, {0, 0}, ""},
        {"olympus", "olympus", true, 4096 + 10000, {1600, 800}, {2000, 500}, "OLYMPUS IMAGING CORP. E-500-3008x2000-%1"},
        {"epson", "epson", true, 3000 + 5000, {3000, 5000}, {0, 0}, "EPSON R-D1 R-D1-%1"},
        {"kodak-tiff", "kodak-tiff", true, 1000 + 4000, {0, 0}, {0, 0}, ""},
        {"kodak", "kodak2", true, 4096 + 20000, {0, 24096}, {0, 0}, ""},
        {"kodak", "kodak1", false, 0, {0, 0}, {0, 0}, ""},
        {"kodak", "kodak3", false, 0, {0, 0}, {0, 0}, ""},
        // Three sub-directories: the last one's strip, one byte past its end.
        {"kodak-three", "kodak2", true, 8192 + 20000 + 1, {0, 28193}, {0, 0}, ""},
        {"sr2", "sr2", true, 4096 + 20000, {2000, 600}, {3000, 100}, "SONY DSC-R1-3888x2592-%1"},
        {"srf", "sr2", false, 0, {0, 0}, {0, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " by " + c.check);
        // A misspelt sample name would give sector 0 here, and a misspelt check name an empty
        // function that throws when called.
        const quint64 sector = image.sectorOf[c.sample];
        r.strCarvedTitle.clear();
        d.skip = 0;
        // A validator may return true and still leave no length; that counts as refused.
        const bool accepted = checks[c.check](sector) && e->llSize != 0;
        // Fatal on purpose of order: after a wrong verdict the fields compared below would not
        // belong to this sample.
        ASSERT_EQ(accepted, c.accepted);
        if (!accepted)
            continue;
        EXPECT_EQ(e->llSize, c.length);
        EXPECT_EQ(e->dwImage1Offset, c.preview1[0]);
        EXPECT_EQ(e->dwImage1Length, c.preview1[1]);
        EXPECT_EQ(e->dwImage2Offset, c.preview2[0]);
        EXPECT_EQ(e->dwImage2Length, c.preview2[1]);
        const QString title = QString::fromLatin1(c.title);
        // The empty title is compared as it is, since arg needs a "%1" to replace.
        EXPECT_EQ(r.strCarvedTitle, title.isEmpty() ? title : title.arg(sector));
    }
    EXPECT_EQ(d.skip, 0);
    r.strCarvedTitle.clear();
    // Only this validator receives the skip flag, and the loop cleared it before each case, so it
    // is run again to see the flag set.
    ASSERT_TRUE(r.CheckPanasonicRaw(e, image.sectorOf["panasonic"], &d.skip));
    EXPECT_EQ(d.skip, 1);
    // The sample has no date tag, so the date text must be empty although earlier samples were
    // checked into the same entry.
    EXPECT_STREQ(reinterpret_cast<const char*>(e->reserved106), "");

    // The previews a saver writes beside the file, and none for a file that only has itself.
    ASSERT_TRUE(r.CheckFujiRaf(e, image.sectorOf["raf"]));
    const std::vector<CameraPreview> previews = CameraPreviewsOf(*e);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0].offset, 512u);
    EXPECT_EQ(previews[0].length, 6000u);
    EXPECT_STREQ(previews[0].prefix, "T1-");
    EXPECT_EQ(previews[1].offset, 824u);
    EXPECT_EQ(previews[1].length, 50u);
    EXPECT_STREQ(previews[1].prefix, "T2-");
    ASSERT_TRUE(r.CheckMamiyaMos(e, image.sectorOf["mamiya"]));
    // This entry holds offset 0 and the whole length, which stands for the file itself and gives
    // nothing to save beside it.
    EXPECT_TRUE(CameraPreviewsOf(*e).empty());

    // A stop request before the identity test refuses the file.
    d.stop = 1;
    EXPECT_FALSE(r.CheckNikonNef(e, image.sectorOf["nikon"]));
    EXPECT_FALSE(r.CheckDng(e, image.sectorOf["dng"]));
}

// Through the shipped table, each raw goes to its own validator, not to the
// TIFF one or another maker's.
TEST_F(RawCarving, ShippedTableRoutesRawsToTheirValidators)
{
    // The Minolta sample is made small here: 30 x 20 pixels at 12 bits are 900 bytes, so it ends
    // at 1108, within the noise behind it. At 3008x2000 it would reach past the samples that
    // follow.
    const QMap<QString, QByteArray> samples{
        {"nikon", Nikon("RAW    ")}, {"cr2", Cr2(0, 0, true)}, {"dng", Dng(true, true)},
        {"arw", Sony("DSLR-A100", true)}, {"mamiya", Mamiya()}, {"mrw", Mrw(200, 20, 30, 0)},
        {"sr2", SonySr2()}, {"srf", Sony("DSC-R1", false)},
    };
    const QMap<QString, QString> extension{{"nikon", "NEF"}, {"cr2", "CR2"}, {"dng", "DNG"},
                                           {"arw", "ARW"},   {"mamiya", "MOS"}, {"mrw", "MRW"},
                                           {"sr2", "SR2"},   {"srf", "SRF"}};
    const RawImage image(dir, samples, 23);
    const QList<CarvedFind> finds = CarveImage(image.path, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
    for (auto it = samples.begin(); it != samples.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const auto f = std::find_if(finds.begin(), finds.end(),
                                    [&](const CarvedFind& c) { return c.sector == image.sectorOf[it.key()]; });
        ASSERT_NE(f, finds.end());
        EXPECT_EQ(f->extension, extension[it.key()]);
    }
}

// The fuzz entry point over a small corpus: every sample above and the plain
// TIFFs, cut short and with directory fields overwritten by extreme values.
// Run under the sanitizers, any read outside a buffer or a hang fails it.
TEST_F(RawCarving, DamagedDirectoriesStayInsideTheirBuffers)
{
    QList<QByteArray> corpus{Crw(), Raf(), X3f(), Pentax(true), Olympus(), Epson(), KodakTiff(), KodakRaw(true),
                             SonySr2(), Nikon("RAW"),  Cr2(0, 0, true), Cr2(9500, 2000, false), Dng(true, true),
                             Dng(true, false), Sony("DSC-R1", false), Sony("DSLR-A100", true), Mamiya(),
                             Leaf(), Panasonic(), Mrw(200, 2000, 3008, 0)};
    for (const char* name : {"tiff-le.tiff", "tiff-strips.tiff", "tiff-be.tiff", "tiff-named.tiff"})
        corpus << FileContents(FixturePath(name));
    // Directories that lead back to themselves.
    TiffBytes loop(false, 512);
    // The link to the next directory is 8, the directory's own position.
    loop.Directory(8, {E{0x0111, kLong, 1, 8}, E{0x0117, kLong, 1, 100}}, 8);
    corpus << loop.bytes;
    TiffBytes many(true, 600);
    // Claims 65535 entries, which would need 786420 bytes, in a file of 600.
    many.U16(8, 0xFFFF);
    corpus << many.bytes;

    const quint32 extremes[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF};
    // A fixed seed, so that every run tries the same mutants.
    QRandomGenerator gen(32);
    for (const QByteArray& seed : corpus) {
        ASSERT_FALSE(seed.isEmpty());
        for (const int cut : {8, 100, 511, 512, 1000, int(seed.size() / 2)})
            RunTiffValidators(reinterpret_cast<const uint8_t*>(seed.constData()), std::min(cut, int(seed.size())));
        for (int m = 0; m < 24; ++m) {
            QByteArray mutant = seed;
            // Leaves room for the four bytes written below: with 512 bytes the last start is 507.
            // The cap at 2048 keeps the damage near the front, where most directories stand.
            const int span = std::min(2048, int(mutant.size()) - 4);
            for (int k = 1 + gen.bounded(8); k > 0; --k) {
                // Two times out of three an extreme value, otherwise a random one. It is written
                // little-endian at any byte, so in a big-endian sample 1 reads as 0x01000000.
                const quint32 v = gen.bounded(3) ? extremes[gen.bounded(5)] : gen.generate();
                qToLittleEndian(v, mutant.data() + gen.bounded(span));
            }
            RunTiffValidators(reinterpret_cast<const uint8_t*>(mutant.constData()), mutant.size());
        }
    }

    // A chain that points back at its own directory ends, with no length.
    const QMap<QString, QByteArray> samples{{"loop", loop.bytes}};
    const RawImage image(dir, samples, 24);
    DirectCheck d(image.path);
    EXPECT_FALSE(d.raw.CheckTiff(&d.entry, image.sectorOf["loop"]));
}

} // namespace
