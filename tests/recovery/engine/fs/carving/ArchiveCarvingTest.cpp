#include "ByteFields.h"
#include "CarvingPass.h"
#include "ExpectedFind.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

quint64 Size(const QByteArray& bytes)
{
    return static_cast<quint64>(bytes.size());
}

// A RAR archive: marker and archive header, file blocks, an end block.
QByteArray Rar(const QList<QPair<QByteArray, int>>& files, bool zeroBlock = false)
{
    QByteArray b("Rar!\x1A\x07\x00", 7);
    b += QByteArray("\x00\x00\x73\x00\x00\x0D\x00", 7) + QByteArray(6, 0);
    for (const auto& file : files) {
        QByteArray h(32, 0);
        h[2] = 0x74;
        qToLittleEndian<quint16>(0x8000, h.data() + 3);
        qToLittleEndian<quint16>(static_cast<quint16>(32 + file.first.size()), h.data() + 5);
        qToLittleEndian<quint32>(static_cast<quint32>(file.second), h.data() + 7);
        qToLittleEndian<quint32>(static_cast<quint32>(file.second), h.data() + 11);
        h[15] = 2;
        h[25] = 0x30;
        qToLittleEndian<quint16>(static_cast<quint16>(file.first.size()), h.data() + 26);
        b += h + file.first + QByteArray(file.second, 'r');
    }
    if (zeroBlock)
        b += QByteArray("\x00\x00\x74\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02", 16);
    b += QByteArray("\x3D\x7B\x7B\x00\x40\x07\x00", 7);
    return b;
}

// An LHA archive of stored entries with level 0 headers, each under its byte
// sum, and the zero byte that ends the archive.
QByteArray Lha(const QList<QPair<QByteArray, QByteArray>>& files)
{
    QByteArray archive;
    for (const auto& file : files) {
        QByteArray h = QByteArray("-lh0-") + Le32(quint32(file.second.size())) + Le32(quint32(file.second.size())) +
                       Le32(0x4A5B1C00) + QByteArray(1, 0x20) + QByteArray(1, 0) +
                       QByteArray(1, char(file.first.size())) + file.first + Le16(0);
        quint32 sum = 0;
        for (const char c : h)
            sum += quint8(c);
        archive += QByteArray(1, char(h.size())) + QByteArray(1, char(sum & 0xFF)) + h + file.second;
    }
    return archive + QByteArray(1, 0);
}

// A RIFF (little-endian sizes) or IFF (big-endian) container of the form and chunks.
QByteArray Chunked(bool bigEndian, const QByteArray& form, const QList<QPair<QByteArray, QByteArray>>& chunks)
{
    const auto size = [&](quint32 v) { return bigEndian ? Be32(v) : Le32(v); };
    QByteArray body = form;
    for (const auto& c : chunks)
        body += c.first + size(quint32(c.second.size())) + c.second + QByteArray(c.second.size() % 2, 0);
    return QByteArray(bigEndian ? "FORM" : "RIFF") + size(quint32(body.size())) + body;
}

// A cabinet of one stored file: header, folder, file entry and data block.
QByteArray Cabinet(const QByteArray& name, const QByteArray& data)
{
    const quint32 files = 36 + 8;
    const quint32 blocks = files + 16 + quint32(name.size()) + 1;
    const quint32 size = blocks + 8 + quint32(data.size());
    return QByteArray("MSCF\0\0\0\0", 8) + Le32(size) + Le32(0) + Le32(files) + Le32(0) + QByteArray("\x03\x01", 2) +
           Le16(1) + Le16(1) + Le16(0) + Le16(0x1234) + Le16(0) + Le32(blocks) + Le16(1) + Le16(0) +
           Le32(quint32(data.size())) + Le32(0) + Le16(0) + Le16(0x5A21) + Le16(0x6000) + Le16(0x20) + name +
           QByteArray(1, 0) + Le32(0) + Le16(quint16(data.size())) + Le16(quint16(data.size())) + data;
}

// An enhanced metafile of its header record and its end-of-file record.
QByteArray EnhancedMetafile()
{
    QByteArray header = Le32(1) + Le32(88) + QByteArray(32, 0) + " EMF" + Le32(0x10000) + Le32(88 + 20) + Le32(2);
    header += QByteArray(88 - header.size(), 0);
    return header + Le32(14) + Le32(20) + Le32(0) + Le32(16) + Le32(20);
}

// A placeable metafile: its header under the XOR of its first ten words, the
// metafile header and the end-of-file record.
QByteArray PlaceableMetafile()
{
    QByteArray placeable = Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(100) + Le16(100) + Le16(1440) +
                           Le32(0);
    quint16 x = 0;
    for (int i = 0; i < 10; ++i)
        x ^= qFromLittleEndian<quint16>(placeable.constData() + 2 * i);
    placeable += Le16(x);
    return placeable + Le16(1) + Le16(9) + Le16(0x0300) + Le32(9 + 3) + Le16(0) + Le32(3) + Le16(0) + Le32(3) +
           Le16(0);
}

// The plain CRC-32 of a mail store's header: reflected polynomial, no inversions.
quint32 StoreCrc(const QByteArray& bytes, int from, int n)
{
    quint32 crc = 0;
    for (int i = from; i < from + n; ++i) {
        crc ^= quint8(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    }
    return crc;
}

// A mail store of `size` bytes: its header (the 32-bit layout of version 14 or
// the 64-bit one of version 23) under its CRCs, then filler.
QByteArray MailStore(bool wide, quint32 size, char sentinel = char(0x80))
{
    QByteArray b(int(size), '\x5A');
    b.replace(0, wide ? 564 : 512, QByteArray(wide ? 564 : 512, 0));
    b.replace(0, 4, "!BDN");
    b.replace(8, 4, Le16(0x4D53) + Le16(wide ? 23 : 14));
    b.replace(12, 2, Le16(19));
    if (wide) {
        b.replace(184, 8, Le32(size) + Le32(0));
        b[512] = sentinel;
        b.replace(524, 4, Le32(StoreCrc(b, 8, 516)));
    } else {
        b.replace(168, 4, Le32(size));
        b[460] = sentinel;
    }
    b.replace(4, 4, Le32(StoreCrc(b, 8, 471)));
    return b;
}

// A made-up byte of an XCF tile's pixel.
char XcfByte(int pixel, int plane, int seed)
{
    return char((pixel * 7 + seed * 13 + plane * 29 + pixel / 5) & 0xFF);
}

// One plane of an XCF tile, run-length packed as the format's writer does:
// literal runs in even planes, repeated bytes in odd ones.
QByteArray XcfPlane(int plane, int pixels, int seed)
{
    QByteArray bytes;
    for (int i = 0; i < pixels; ++i)
        bytes += XcfByte(i, plane, seed);
    QByteArray packed;
    for (int i = 0; i < pixels;) {
        const int n = std::min(127, pixels - i);
        if (plane % 2 == 0)
            packed += QByteArray(1, char(256 - n)) + bytes.mid(i, n);
        else
            packed += QByteArray(1, char(n - 1)) + bytes.mid(i, 1);
        i += n;
    }
    return packed;
}

// One tile's data: its planes run-length packed (compression 1), or its pixels
// zlib-packed (2).
QByteArray XcfTile(int pixels, int bpp, int compression, int seed)
{
    if (compression == 1) {
        QByteArray planes;
        for (int c = 0; c < bpp; ++c)
            planes += XcfPlane(c, pixels, seed);
        return planes;
    }
    QByteArray pixelBytes;
    for (int i = 0; i < pixels; ++i)
        for (int c = 0; c < bpp; ++c)
            pixelBytes += XcfByte(i, c, seed);
    return qCompress(pixelBytes).mid(4);
}

// An XCF image of 100 x 70 pixels laid out as the format's writer lays it out:
// the header, the image's properties, the layer and channel pointer lists, then
// each layer (100 x 70 and 40 x 30) and the channel with its hierarchy, the
// first level's tiles of 64 x 64 pixels and the empty smaller levels.
// Pointers take 8 bytes from version 11 on.
QByteArray Xcf(int version, char compression)
{
    const int pointerBytes = version >= 11 ? 8 : 4;
    QByteArray b = QByteArray("gimp xcf ") + (version == 0 ? QByteArray("file") : "v" + QByteArray::number(version).rightJustified(3, '0')) +
                   QByteArray(1, 0) + Be32(100) + Be32(70) + Be32(0);
    if (version >= 4)
        b += Be32(150);
    b += Be32(17) + Be32(1) + QByteArray(1, compression) + Be32(0) + Be32(0);
    const auto pointer = [&](quint64 v) { return pointerBytes == 8 ? Be64(v) : Be32(quint32(v)); };
    const auto set = [&](int at, quint64 v) { b.replace(at, pointerBytes, pointer(v)); };
    const int layerList = b.size();
    b += QByteArray(3 * pointerBytes, 0);
    const int channelList = b.size();
    b += QByteArray(2 * pointerBytes, 0);
    const auto hierarchy = [&](int width, int height, int bpp, int seed) {
        const int start = b.size();
        b += Be32(quint32(width)) + Be32(quint32(height)) + Be32(quint32(bpp));
        int levels = 1;
        for (int w = width, h = height; w > 64 || h > 64; w /= 2, h /= 2)
            ++levels;
        const int levelList = b.size();
        b += QByteArray((levels + 1) * pointerBytes, 0);
        for (int level = 0, w = width, h = height; level < levels; ++level, w /= 2, h /= 2) {
            set(levelList + level * pointerBytes, quint64(b.size()));
            b += Be32(quint32(w)) + Be32(quint32(h));
            if (level > 0) {
                b += pointer(0);
                continue;
            }
            const int columns = (w + 63) / 64;
            const int rows = (h + 63) / 64;
            const int tileList = b.size();
            b += QByteArray((columns * rows + 1) * pointerBytes, 0);
            for (int t = 0; t < columns * rows; ++t) {
                set(tileList + t * pointerBytes, quint64(b.size()));
                const int tw = std::min(64, w - t % columns * 64);
                const int th = std::min(64, h - t / columns * 64);
                b += XcfTile(tw * th, bpp, compression, seed + t);
            }
        }
        return start;
    };
    const QList<QPair<int, int>> layers{{100, 70}, {40, 30}};
    for (int i = 0; i < layers.size(); ++i) {
        set(layerList + i * pointerBytes, quint64(b.size()));
        const QByteArray name = "Layer " + QByteArray::number(i) + QByteArray(1, 0);
        b += Be32(quint32(layers[i].first)) + Be32(quint32(layers[i].second)) + Be32(1) + Be32(quint32(name.size())) +
             name + Be32(0) + Be32(0);
        const int field = b.size();
        b += QByteArray(2 * pointerBytes, 0);
        set(field, quint64(hierarchy(layers[i].first, layers[i].second, 4, i)));
    }
    set(channelList, quint64(b.size()));
    const QByteArray name("Channel\0", 8);
    b += Be32(100) + Be32(70) + Be32(quint32(name.size())) + name + Be32(0) + Be32(0);
    const int field = b.size();
    b += QByteArray(pointerBytes, 0);
    set(field, quint64(hierarchy(100, 70, 1, 50)));
    return b;
}

} // namespace

// Types the table once sized by their average whose headers state their
// length or whose end is marked: tar and rich text from their tools, the
// others laid out by their formats' rules. Found whole, nothing when broken.
TEST(ArchiveCarving, StatedLengthsAndEndMarks)
{
    const QByteArray tar = DocSample("small.tar");
    const QByteArray rtf = DocSample("lo-doc.rtf");
    const QByteArray mng = DocSample("frames.mng");
    const QByteArray bigTar = DocSample("big.tar");
    // The damaged copies below are cut and patched at offsets of these samples.
    ASSERT_FALSE(tar.isEmpty() || rtf.isEmpty() || mng.isEmpty() || bigTar.isEmpty())
        << "missing carving-docs samples (run the fixtures)";
    // Binary data after "\binN" (a blank delimiter, or none) holds braces,
    // backslashes and NULs that are no text.
    const int lastBrace = rtf.lastIndexOf('}');
    const QByteArray binary("}}\\{\0\xFF}", 7);
    const QByteArray rtfBin = QByteArray(rtf).insert(lastBrace, "{\\pict\\pngblip\\bin7 " + binary + "}");
    const QByteArray rtfBinTight = QByteArray(rtf).insert(lastBrace, "{\\pict\\bin7" + binary + "\\par}");
    const QByteArray cab = Cabinet("one.txt", "first entry text\n");
    const QByteArray help = QByteArray("\x3F\x5F\x03\x00", 4) + Le32(16) + Le32(0xFFFFFFFF) + Le32(700) +
                            QByteArray(700 - 16, 'h');
    const QByteArray emf = EnhancedMetafile();
    const QByteArray wmf = PlaceableMetafile();
    const QByteArray cdda = Chunked(false, "CDDA", {{"fmt ", Le16(1) + Le16(1) + QByteArray(20, '\x07')}});
    // Opening record (version 0406), the active range record, the end-of-file record.
    const QByteArray wk1 = Le16(0) + Le16(2) + Le16(0x0406) + Le16(6) + Le16(8) + QByteArray(8, '\x01') + Le16(1) +
                           Le16(0);
    // Many integer cells: record headers straddle every 4 KiB step of the walk.
    QByteArray cells;
    for (int i = 0; i < 1500; ++i)
        cells += Le16(0x0D) + Le16(7) + QByteArray(1, '\xFF') + Le16(quint16(i)) + Le16(0) + Le16(quint16(i));
    const QByteArray longWk1 = wk1.left(wk1.size() - 4) + cells + Le16(1) + Le16(0);
    // The longest record of the first releases: a formula cell of 15 bytes and 2,048 of code.
    const QByteArray formulaWk1 = wk1.left(wk1.size() - 4) + Le16(0x10) + Le16(15 + 2048) +
                                  QByteArray(15 + 2048, '\x03') + Le16(1) + Le16(0);
    // Sound samples after a short opening record: a 64 KiB hop, then an end record.
    const QByteArray hop = Le16(0) + Le16(2) + Le16(0x0406) + Le16(0x0021) + Le16(0xFFF0) + QByteArray(0xFFF0, '\x02') +
                           Le16(1) + Le16(0);
    // A later release's opening record (26 bytes) and a 20,000-byte record.
    const QByteArray wk3 = Le16(0) + Le16(26) + Le16(0x1000) + Le16(0x0004) + QByteArray(22, '\x00') + Le16(0x1B) +
                           Le16(20000) + QByteArray(20000, '\x05') + Le16(1) + Le16(0);
    const QByteArray store = MailStore(false, 5000);
    const QByteArray wideStore = MailStore(true, 9000);
    // XCF images: the run-length ones are read by ImageMagick as they stand.
    const QByteArray xcf = Xcf(3, 1);
    const QByteArray firstXcf = Xcf(0, 1);
    TempDir dir;
    for (const QByteArray& image : {xcf, firstXcf}) {
        QFile out(dir.file(QStringLiteral("image.xcf")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(image);
        out.close();
        bool ok = false;
        EXPECT_TRUE(RunHost(QStringLiteral("identify"), {out.fileName()}, &ok).contains(QLatin1String("100x70")));
        EXPECT_TRUE(ok) << "identify (ImageMagick) could not read the image";
    }
    const QByteArray zlibXcf = Xcf(8, 2);
    const QByteArray wideXcf = Xcf(11, 2);
    const quint64 xcfAverage = 2048 * 1024;
    // Version 3: the header's 26 bytes, then 17 of properties.
    const int layerList = 26 + 17;
    const int firstLayer = layerList + 3 * 4 + 2 * 4;
    // A pattern: its header (size, version 1, width, height, bytes per pixel,
    // "GPAT", its name), then the pixels.
    const QByteArray pattern = Be32(24 + 8) + Be32(1) + Be32(30) + Be32(20) + Be32(3) + "GPAT" +
                               QByteArray("Stripes\0", 8) + QByteArray(30 * 20 * 3, '\x44');
    const quint64 patternAverage = 64 * 1024;
    ExpectFinds({
                    {"pattern", pattern, Size(pattern), "PAT"},
                    {"pattern of version 2", Patched(pattern, 4, Be32(2)), patternAverage, "PAT"},
                    {"pattern whose name runs past its header", Patched(pattern, 31, "s"), patternAverage, "PAT"},
                    {"xcf, run-length tiles", xcf, Size(xcf), "XCF"},
                    {"xcf of the first version", firstXcf, Size(firstXcf), "XCF"},
                    {"xcf, zlib tiles", zlibXcf, Size(zlibXcf), "XCF"},
                    {"xcf, 64-bit pointers", wideXcf, Size(wideXcf), "XCF"},
                    {"xcf of a later version", Patched(xcf, 9, "v015"), xcfAverage, "XCF"},
                    {"xcf, a layer pointer into its header", Patched(xcf, layerList, Be32(20)), xcfAverage, "XCF"},
                    {"xcf, layer wider than its pixels", Patched(xcf, firstLayer, Be32(200)), xcfAverage, "XCF"},
                    {"tar", tar, Size(tar), "TAR"},
                    {"mail store", store, Size(store), "PST"},
                    {"mail store, 64-bit layout", wideStore, Size(wideStore), "PST"},
                    {"mail store with its first CRC broken", Flipped(store, 100), 0, ""},
                    {"mail store with its full CRC broken", Flipped(wideStore, 520), 0, ""},
                    {"mail store without its sentinel", MailStore(false, 5000, 0), 0, ""},
                    {"mail store of 64 bits without its sentinel", MailStore(true, 9000, 0), 0, ""},
                    {"mail store ending inside its header", MailStore(true, 564), 0, ""},
                    {"tar, 3 MB", bigTar, Size(bigTar), "TAR"},
                    {"rich text", rtf, Size(rtf), "RTF"},
                    {"rich text with binary data", rtfBin, Size(rtfBin), "RTF"},
                    {"rich text with binary data after no blank", rtfBinTight, Size(rtfBinTight), "RTF"},
                    {"cabinet", cab, Size(cab), "CAB"},
                    {"help file", help, Size(help), "HLP"},
                    {"enhanced metafile", emf, Size(emf), "EMF"},
                    {"placeable metafile", wmf, Size(wmf), "WMF"},
                    {"mng", mng, Size(mng), "MNG"},
                    {"cd audio track", cdda, Size(cdda), "CDA"},
                    {"worksheet", wk1, Size(wk1), "WK1"},
                    {"worksheet of 1,500 cells", longWk1, Size(longWk1), "WK1"},
                    {"worksheet with a formula of 2,048 bytes", formulaWk1, Size(formulaWk1), "WK1"},
                    {"later worksheet with a record of 20,000 bytes", wk3, Size(wk3), "WK3"},
                    {"short opening record, then a 64 KiB record", hop, 0, ""},
                    {"worksheet of 1,500 cells, a second opening record", Patched(longWk1, 18 + 11 * 700, Le16(0)), 0,
                     ""},
                    {"mng with a chunk's CRC broken", Flipped(mng, mng.size() - 13), 0, ""},
                    {"worksheet without its end", wk1.left(wk1.size() - 4), 0, ""},
                    {"tar header checksum broken", Flipped(tar, 0), 0, ""},
                    {"rich text with a NUL before its end", Patched(rtf, 10, QByteArray(1, 0)), 0, ""},
                    {"cabinet of version 1.2", Patched(cab, 24, "\x02"), 0, ""},
                    {"enhanced metafile without its end record", Patched(emf, 88, Le32(13)), 0, ""},
                    {"placeable metafile checksum broken", Flipped(wmf, 20), 0, ""},
                },
                {}, 96, TitleCheck::WhenGiven);
}

// Types of short signatures, each made by its tool or laid out by its format's
// rules: found whole; the same with their stated sizes or sums broken: nothing.
TEST(ArchiveCarving, ShortSignatureTypesAreCheckedAndMeasured)
{
    const QByteArray lha = Lha({{"one.txt", "first entry text\n"}, {"two.bin", QByteArray(3000, 'z')}});
    const QByteArray cdr = Chunked(false, "CDR9", {{"vrsn", Le16(900)}, {"DISP", QByteArray(301, 'd')}});
    const QByteArray rns = Chunked(true, "RNS0", {{"HEAD", QByteArray(20, 'h')}, {"BODY", QByteArray(1001, 'b')}});
    const QByteArray pgm = DocSample("gradient.pgm");
    const QByteArray bz2 = DocSample("small.bz2");
    // bzip2 files joined as they stand make one file of several streams.
    const QByteArray streams = bz2 + DocSample("big.bz2") + bz2;
    ExpectFinds({
                    {"bzip2", bz2, Size(bz2), "BZ2"},
                    {"bzip2, 3 MB", DocSample("big.bz2"), Size(DocSample("big.bz2")), "BZ2"},
                    {"bzip2 of three streams", streams, Size(streams), "BZ2"},
                    {"graymap", pgm, Size(pgm), "PGM"},
                    {"pixmap, 16 bits", DocSample("gradient.ppm"), Size(DocSample("gradient.ppm")), "PPM"},
                    {"lha", lha, Size(lha), "LZA"},
                    {"riff drawing", cdr, Size(cdr), "CDR"},
                    {"iff song", rns, Size(rns), "RNS"},
                    {"bzip2 without its block mark", Patched(bz2, 4, "\x31\x41\x59\x26\x53\x58"), 0, ""},
                    {"graymap without its size", Patched(pgm, 3, "x"), 0, ""},
                    {"lha with a wrong header sum", Patched(lha, 1, QByteArray(1, char(lha[1] + 1))), 0, ""},
                    {"riff whose chunks overrun it", Patched(cdr, 4, Le32(quint32(cdr.size()))), 0, ""},
                },
                {}, 95, TitleCheck::WhenGiven);
}

// ZIP archives and Office Open XML documents from zip and LibreOffice.
TEST(ArchiveCarving, ZipAndOpenXml)
{
    const QByteArray plain = DocSample("plain.zip");
    const int end = plain.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GT(end, 0);
    const quint64 comment = qFromLittleEndian<quint16>(plain.constData() + end + 20);
    ASSERT_GT(comment, 0u);
    // The same archive with its central directory gone.
    const QByteArray noDirectory = plain.left(plain.indexOf(QByteArray("PK\x01\x02", 4)));
    const quint64 average = 2048 * 1024;
    // Archives whose sizes follow their data: without a central directory, and
    // with an end record that counts one entry too many.
    const QByteArray streamed = DocSample("streamed.zip");
    const QByteArray streamedNoDirectory = streamed.left(streamed.indexOf(QByteArray("PK\x01\x02", 4)));
    QByteArray miscounted = streamed;
    const int streamedEnd = miscounted.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GT(streamedEnd, 0);
    miscounted[streamedEnd + 8] = static_cast<char>(miscounted[streamedEnd + 8] + 1);
    miscounted[streamedEnd + 10] = static_cast<char>(miscounted[streamedEnd + 10] + 1);
    ExpectFinds({
                    {"docx from zip", DocSample("zip-doc.docx"), Size(DocSample("zip-doc.docx")), "DOCX"},
                    {"xlsx from zip", DocSample("zip-sheet.xlsx"), Size(DocSample("zip-sheet.xlsx")), "XLSX"},
                    {"pptx from zip", DocSample("zip-slides.pptx"), Size(DocSample("zip-slides.pptx")), "PPTX"},
                    {"archive comment cut off", plain, Size(plain) - comment, "ZIP"},
                    // Sizes after the data: the end of the central directory ends the archive.
                    {"data descriptors", streamed, Size(streamed), "ZIP"},
                    {"data descriptors, 3 MB", DocSample("streamed-big.zip"), Size(DocSample("streamed-big.zip")), "ZIP"},
                    {"zip64 end records", DocSample("streamed-zip64.zip"), Size(DocSample("streamed-zip64.zip")), "ZIP"},
                    // Sizes after the data: the kind comes from the central directory's
                    // names, or from the media type an OpenDocument archive opens with.
                    {"docx with data descriptors", DocSample("lo-doc.docx"), Size(DocSample("lo-doc.docx")), "DOCX"},
                    {"xlsx with data descriptors", DocSample("lo-sheet.xlsx"), Size(DocSample("lo-sheet.xlsx")), "XLSX"},
                    {"pptx with data descriptors", DocSample("lo-slides.pptx"), Size(DocSample("lo-slides.pptx")), "PPTX"},
                    {"odt", DocSample("lo-doc.odt"), Size(DocSample("lo-doc.odt")), "ODT"},
                    {"ods", DocSample("lo-sheet.ods"), Size(DocSample("lo-sheet.ods")), "ODS"},
                    {"odp", DocSample("lo-slides.odp"), Size(DocSample("lo-slides.odp")), "ODP"},
                    {"streamed docx", DocSample("streamed-small.docx"), Size(DocSample("streamed-small.docx")), "DOCX"},
                    {"streamed docx, 3 MB", DocSample("streamed-big.docx"), Size(DocSample("streamed-big.docx")), "DOCX"},
                    {"streamed jar", DocSample("streamed-small.jar"), Size(DocSample("streamed-small.jar")), "JAR"},
                    {"streamed jar, 3 MB", DocSample("streamed-big.jar"), Size(DocSample("streamed-big.jar")), "JAR"},
                    {"data descriptors, no central directory", streamedNoDirectory, average, "ZIP"},
                    {"data descriptors, end record miscounts", miscounted, average, "ZIP"},
                    {"no central directory", noDirectory, 0, ""},
                },
                {}, 92, TitleCheck::WhenGiven);
}

// An Open XML document whose first entry alone is in the document folder is
// a plain archive to the ZIP type, which does not compare that name.
TEST(ArchiveCarving, FirstEntryNameIsNotCompared)
{
    const QByteArray docx = DocSample("zip-doc.docx");
    ASSERT_FALSE(docx.isEmpty()) << "missing sample zip-doc.docx (run the fixtures)";
    // Rename every entry but the first out of the "word" folder.
    QByteArray renamed = docx;
    const int first = renamed.indexOf(QByteArray("PK\x03\x04", 4), 4);
    for (int at = renamed.indexOf("word/", first); at >= 0; at = renamed.indexOf("word/", at + 1))
        renamed.replace(at, 4, "wxrd");
    QByteArray moved = renamed;
    const quint16 nameLength = qFromLittleEndian<quint16>(moved.constData() + 26);
    ASSERT_GE(nameLength, 4);
    moved.replace(30, 4, "word");
    ExpectFinds({{"first entry in word", moved, Size(moved), "ZIP"}}, {92}, 93, TitleCheck::WhenGiven);
}

TEST(ArchiveCarving, RarStuffItAndBinHex)
{
    const QByteArray rar = Rar({{"one.txt", 100}, {"two.bin", 3000}});
    QByteArray stuffit5("StuffIt (c)1997-2002 Aladdin Systems, Inc., http://www.aladdinsys.com/StuffIt/\r\n");
    stuffit5 = stuffit5.leftJustified(100, '\0');
    qToBigEndian<quint32>(5000, stuffit5.data() + 84);
    QByteArray classic("SIT!\x00\x01", 6);
    classic += QByteArray(4, 0) + "rLau" + QByteArray(8, 0);
    qToBigEndian<quint32>(777, classic.data() + 6);
    const QByteArray hqx = DocSample("sample.hqx");
    const QByteArray hqxCrLf = DocSample("sample-crlf.hqx");
    ExpectFinds({
                    // The end block is not part of the length.
                    {"rar", rar, Size(rar) - 7, "RAR"},
                    // A block of no size ends the walk where it stands.
                    {"rar with an empty block", Rar({{"one.txt", 100}}, true), 20 + 39 + 100, "RAR"},
                    {"stuffit 5", stuffit5, 5000, "SIT"},
                    {"stuffit classic", classic, 777, "SIT"},
                    {"binhex", hqx, Size(hqx), "HQX"},
                    {"binhex with CR LF", hqxCrLf, Size(hqxCrLf), "HQX"},
                },
                {93, 94, 97, 98}, 94, TitleCheck::WhenGiven);
}

// ARJ archives from arj: the headers are walked, each checked by its CRC, to
// the end header; a chain that breaks off after a sound main header gives the
// type's average size, a main header whose CRC fails gives nothing.
TEST(ArchiveCarving, ArjHeaderChain)
{
    const QByteArray small = DocSample("small.arj");
    const QByteArray big = DocSample("big.arj");
    ASSERT_GT(small.size(), 40) << "missing sample small.arj (run the fixtures)";
    QByteArray badCrc = small;
    badCrc[12] = static_cast<char>(badCrc[12] ^ 0x01);
    ExpectFinds({
                    {"one file", small, Size(small), "ARJ"},
                    {"three files, 3 MB", big, Size(big), "ARJ"},
                    {"no end header", small.left(small.size() - 4), 1024 * 1024, "ARJ"},
                    {"main header CRC", badCrc, 0, ""},
                },
                {216}, 216, TitleCheck::WhenGiven);
}

// 7z archives from 7z: the end from the start header's next-header offset and
// size, under its CRC and the next header's own; a CRC that fails gives the
// average size.
TEST(ArchiveCarving, SevenZipStartHeader)
{
    const QByteArray small = DocSample("small.7z");
    const QByteArray big = DocSample("big.7z");
    ASSERT_GT(small.size(), 32) << "missing sample small.7z (run the fixtures)";
    QByteArray badCrc = small;
    badCrc[12] = static_cast<char>(badCrc[12] ^ 0x01);
    ExpectFinds({
                    {"one file", small, Size(small), "7Z"},
                    {"three files, 3 MB", big, Size(big), "7Z"},
                    {"start header CRC", badCrc, 2048 * 1024, "7Z"},
                    // The next header is the archive's last bytes: one of them changed fails its CRC.
                    {"next header CRC", Flipped(small, small.size() - 1), 2048 * 1024, "7Z"},
                },
                {218}, 218, TitleCheck::WhenGiven);

    // The archive's start header in the source's last sector, the rest cut
    // off: no find is longer than what remains of its source.
    TempDir dir;
    const QString cut = WriteTempFile(dir, QStringLiteral("tail.img"),
                                      RandomBytes(64 * 512, 218) + small.left(32) + RandomBytes(480, 7));
    const QList<CarvedFind> finds = CarveImage(cut, ShippedTypes({218}));
    const CarvedFind* f = FindAtSector(finds, 64);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->length, 512u);
}
