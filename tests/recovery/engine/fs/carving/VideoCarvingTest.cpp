#include "ByteFields.h"
#include "CarvingPass.h"
#include "DirectCheck.h"
#include "ExpectedFind.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSector = 512;

QByteArray Sample(const QString& name)
{
    return FileContents(FixturePath(QStringLiteral("carving-video/") + name));
}

QByteArray Atom(const char* type, const QByteArray& body)
{
    return Be32(8 + body.size()) + QByteArray(type, 4) + body;
}

// An MOI header: "V6", the size less 2, the recording time, and the two
// fields at 218 and 230 that must agree.
QByteArray Moi(int size, quint16 year, quint8 month, quint8 day, quint8 hour, quint8 minute, quint16 ms)
{
    QByteArray m(size, '\x11');
    m.replace(0, 2, "V6");
    m.replace(2, 4, Be32(size - 2));
    m.replace(6, 2, Be16(year));
    m[8] = static_cast<char>(month);
    m[9] = static_cast<char>(day);
    m[10] = static_cast<char>(hour);
    m[11] = static_cast<char>(minute);
    m.replace(12, 2, Be16(ms));
    m.replace(218, 2, Be16(0x1234));
    m.replace(230, 2, Be16(0x1234));
    return m;
}

// A movie header atom of a time scale and a duration.
QByteArray Mvhd(quint32 scale, quint32 duration)
{
    QByteArray body(100, 0);
    body.replace(12, 4, Be32(scale));
    body.replace(16, 4, Be32(duration));
    return Atom("mvhd", body);
}

// The "CNDA" atom of a camera movie: an Exif block whose first directory
// holds the model and the date.
QByteArray CameraAtom(const QByteArray& model, const QByteArray& date)
{
    QByteArray tiff = QByteArray("II*\0", 4) + Le32(8) + Le16(2);
    const quint32 values = 8 + 2 + 2 * 12 + 4;
    tiff += Le16(0x0110) + Le16(2) + Le32(model.size()) + Le32(values);
    tiff += Le16(0x0132) + Le16(2) + Le32(date.size()) + Le32(values + model.size());
    tiff += Le32(0) + model + date;
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    return Atom("CNDA", QByteArray("\xFF\xD8\xFF\xE1", 4) + Be16(app1.size() + 2) + app1);
}

// Whole seconds of a file's playing time as ffprobe reads it.
quint32 ProbedSeconds(const QString& path)
{
    const QString out = HostToolOutput(QStringLiteral("ffprobe"),
                                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format=duration"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), path});
    return static_cast<quint32>(out.trimmed().toDouble());
}

class VideoCarving : public ::testing::Test
{
protected:
    TempDir dir;
};

// Every ffmpeg sample and every hand-laid camera index amid random bytes is
// found at its sector with the length of the file and its type's extension.
TEST_F(VideoCarving, SamplesAmidRandomBytesAreFoundWithTheirExactLength)
{
    const struct {
        const char* file;
        const char* extension;
    } cases[] = {
        {"program.vob", "VOB"}, {"program.mpg", "VOB"}, {"elementary.m1v", "MPEG"}, {"stream.m2ts", "MTS"},
        {"clip.mxf", "MXF"},    {"clip.mp4", "MP4"},    {"tone.m4a", "M4A"},        {"clip.m4v", "MOV"},
        {"clip.3gp", "3GP"},    {"clip.mov", "MOV"},    {"clip.rm", "RM"},          {"clip.ogv", "OGM"},
        // Sound first, then the picture: still a video.
        {"clip-av.ogv", "OGM"}, {"clip.mjpg", "SMJPEG"},
        // The AVI record comes first in the list and sizes the DivX file whole.
        {"divx.avi", "AVI"},
    };
    QList<QByteArray> samples;
    for (const auto& c : cases) {
        samples << Sample(QString::fromLatin1(c.file));
        ASSERT_FALSE(samples.last().isEmpty()) << c.file << ": run ctest -R fixtures first";
    }
    samples << Moi(2560, 2010, 1, 2, 12, 34, 5250);
    const PlacedSamples placed = PlaceSamples(dir.file(QStringLiteral("video.img")), samples, 41);
    const QList<CarvedFind> finds = CarveImage(placed.path, ShippedTypes());

    for (int i = 0; i < samples.size(); ++i) {
        const CarvedFind* f = FindAtSector(finds, placed.sectors[i]);
        const char* name = i < static_cast<int>(std::size(cases)) ? cases[i].file : "moi";
        ASSERT_NE(f, nullptr) << name;
        // ffmpeg's RealMedia data chunk states 10 bytes more than it writes:
        // the file ends after its packets and the eight zero bytes after them.
        EXPECT_EQ(f->length, static_cast<quint64>(samples[i].size())) << name;
        EXPECT_EQ(f->extension, QLatin1String(i < static_cast<int>(std::size(cases)) ? cases[i].extension : "MOI"))
            << name;
    }
    // Nothing is found in the random bytes between the samples.
    QList<qint64> sizes;
    for (const QByteArray& s : samples)
        sizes << s.size();
    ExpectFindsOnlyInSamples(finds, placed.sectors, sizes, kSector);
}

// A motion-JPEG movie ends with its "DONE" mark after the walked chunks; a
// header or frame chunk of an unknown kind, or no mark, is no movie.
TEST_F(VideoCarving, SmjpegChunksAreWalkedToTheirEndMark)
{
    const QByteArray movie = Sample(QStringLiteral("clip.mjpg"));
    ASSERT_TRUE(movie.endsWith("DONE"));
    const int frames = movie.indexOf("HEND") + 4;
    ASSERT_GT(frames, 4);
    ExpectFinds({
                    {"whole", movie, quint64(movie.size()), "SMJPEG"},
                    {"unknown header chunk", QByteArray(movie).replace(16, 4, "_XYZ"), 0, ""},
                    {"unknown frame chunk", QByteArray(movie).replace(frames, 4, "txtD"), 0, ""},
                    {"version 1", QByteArray(movie).replace(11, 1, "\x01"), 0, ""},
                    {"without its end mark", movie.left(movie.size() - 4), 0, ""},
                },
                {205}, 43);
}

// The DivX record on its own sizes a DivX-tagged AVI by its chunks up to the index.
TEST_F(VideoCarving, DivxRecordSizesTheTaggedAviToItsIndex)
{
    const QByteArray avi = Sample(QStringLiteral("divx.avi"));
    ASSERT_FALSE(avi.isEmpty());
    QByteArray xvid = avi;
    xvid.replace(112, 4, "xvid");
    QByteArray other = avi;
    other.replace(112, 4, "MJPG");
    const PlacedSamples placed = PlaceSamples(dir.file(QStringLiteral("divx.img")), {avi, xvid, other}, 42);
    const QList<CarvedFind> finds = CarveImage(placed.path, ShippedTypes({64}));
    for (int i = 0; i < 2; ++i) {
        const CarvedFind* f = FindAtSector(finds, placed.sectors[i]);
        ASSERT_NE(f, nullptr) << i;
        EXPECT_EQ(f->length, static_cast<quint64>(avi.size()));
        EXPECT_EQ(f->extension, QLatin1String("DIVX"));
    }
    EXPECT_EQ(FindAtSector(finds, placed.sectors[2]), nullptr);
}

// Names from the movie's own header: title and playing time, the camera's
// date and model, the camcorder index's recording time, the RealMedia play
// time and date.
TEST_F(VideoCarving, NamesFromMovieHeadersCamerasAndIndexFiles)
{
    const QByteArray mov = Sample(QStringLiteral("clip.mov"));
    ASSERT_FALSE(mov.isEmpty());
    const quint32 movSeconds = ProbedSeconds(FixturePath(QStringLiteral("carving-video/clip.mov")));
    ASSERT_GT(movSeconds, 0u);

    // A camera movie: header and camera block, no media data.
    const QByteArray camera = Atom("ftyp", QByteArray("qt  \0\0\0\0qt  ", 12)) +
                              Atom("moov", Mvhd(600, 1800) + CameraAtom(QByteArray("Canon EOS 70D\0", 14),
                                                                        QByteArray("2013:05:06 07:08:09\0", 20)));
    // A model of no known code: the movie needs its media data to be taken.
    QByteArray unknownModel = camera + Atom("mdat", QByteArray(900, '\x5A'));
    unknownModel.replace(unknownModel.indexOf("Canon EOS 70D"), 13, "Canon EOS 71D");

    // A RealMedia file with an index and a creation date; 125 s of play time.
    QByteArray prop(42, 0);
    prop.replace(22, 4, Be32(125000));
    const QByteArray property = QByteArray("\x0D", 1) + "Creation Date" + Be32(2) + Be16(19) + "04/03/2011 05:06:07";
    QByteArray mdpr(40, 0);
    mdpr += property;
    QByteArray index = QByteArray(2, 0) + Be32(2) + Be16(0) + Be32(0) + QByteArray(28, '\x05');
    const auto chunk = [](const char* id, const QByteArray& body) { return QByteArray(id, 4) + Be32(8 + body.size()) + body; };
    const QByteArray rm = chunk(".RMF", QByteArray(10, 0)) + chunk("PROP", prop) + chunk("MDPR", mdpr) +
                          chunk("DATA", QByteArray(300, '\x22')) + chunk("INDX", index);

    const QList<QByteArray> samples = {mov, camera, unknownModel, Moi(3000, 2010, 1, 2, 12, 34, 5250), rm};

    const PlacedSamples placed = PlaceSamples(dir.file(QStringLiteral("names.img")), samples, 43);
    const QList<CarvedFind> finds = CarveImage(placed.path, ShippedTypes());
    for (int i = 0; i < samples.size(); ++i) {
        ASSERT_NE(FindAtSector(finds, placed.sectors[i]), nullptr) << i;
        EXPECT_EQ(FindAtSector(finds, placed.sectors[i])->length, static_cast<quint64>(samples[i].size())) << i;
    }
    const auto digits = [](const CarvedFind* f) { return QString::fromLatin1(reinterpret_cast<const char*>(f->entry.reserved106)); };

    const CarvedFind* m = FindAtSector(finds, placed.sectors[0]);
    EXPECT_EQ(m->title, QStringLiteral("Harbour-%1 sec-%2").arg(movSeconds).arg(placed.sectors[0]));

    const CarvedFind* c = FindAtSector(finds, placed.sectors[1]);
    EXPECT_EQ(c->title, QStringLiteral("(2013-05-06 07-08-09)-3 sec-%1").arg(placed.sectors[1]));
    EXPECT_EQ(c->entry.bCameraModel, 7);
    EXPECT_EQ(c->entry.bFlags2 & 0x10, 0x10);
    EXPECT_EQ(digits(c), QLatin1String("20130506070809"));
    const CarvedFind* u = FindAtSector(finds, placed.sectors[2]);
    EXPECT_EQ(u->entry.bCameraModel, 0);
    EXPECT_EQ(u->entry.bFlags2 & 0x10, 0);

    const CarvedFind* moi = FindAtSector(finds, placed.sectors[3]);
    EXPECT_EQ(moi->title, QLatin1String("(2010-01-0212-34-5)(2010-01-0212-34-5)"));
    EXPECT_EQ(digits(moi), QLatin1String("2010010212345"));

    const CarvedFind* r = FindAtSector(finds, placed.sectors[4]);
    EXPECT_EQ(r->title, QStringLiteral("00-02-05-%1").arg(placed.sectors[4]));
    EXPECT_EQ(digits(r), QLatin1String("04/03/2011050607"));
}

// Boxes with 64-bit sizes are followed whole: a movie over 4 GiB, as a sparse file.
TEST_F(VideoCarving, SixtyFourBitMediaDataIsReadWhole)
{
    const quint64 media = (5ull << 30) + 1000;
    const struct {
        const char* name;
        QByteArray ftyp;
        bool quickTime;
    } cases[] = {
        {"mp4", Atom("ftyp", QByteArray("isom\0\0\2\0isomiso2mp41", 20)), false},
        {"mov", Atom("ftyp", QByteArray("qt  \0\0\2\0qt  ", 12)), true},
    };
    for (const auto& k : cases) {
        const QByteArray head = k.ftyp + Atom("moov", Mvhd(1000, 7000)) + Be32(1) + "mdat" + Be64(media);
        const QString path = WriteTempFile(dir, QLatin1String(k.name), head);
        const quint64 total = head.size() - 16 + media;
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(static_cast<qint64>(total + 4096)));
        }
        DirectCheck d(path);
        const bool found = k.quickTime ? d.raw.CheckQuickTimeMov(&d.entry, 0, &d.skip) : d.raw.CheckMp4(&d.entry, 0, 5);
        EXPECT_TRUE(found) << k.name;
        EXPECT_EQ(d.entry.llSize, total) << k.name;

        // The same movie cut short by the end of the source is no file.
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(static_cast<qint64>(total - 1)));
        }
        DirectCheck cut(path);
        EXPECT_FALSE(k.quickTime ? cut.raw.CheckQuickTimeMov(&cut.entry, 0, &cut.skip) : cut.raw.CheckMp4(&cut.entry, 0, 5))
            << k.name;
    }
}

// The brands of the "ftyp" box pick the class that a record's variant accepts.
TEST_F(VideoCarving, BrandClassesDecideWhichRecordTakesTheFile)
{
    const struct {
        const char* brands;   // major, minor, three compatible brands
        int variant;
        bool found;
    } cases[] = {
        {"mp42\0\0\0\0mp41isomavc1", 0, true}, {"mp42\0\0\0\0mp41isomavc1", 1, false},
        {"isom\0\0\0\0isomiso2mp41", 0, true}, {"isom\0\0\0\0mp41iso2avc1", 2, true},
        {"isom\0\0\0\0mp41iso2avc1", 0, false}, {"M4A \0\0\0\0M4A isomiso2", 1, true},
        {"M4V \0\0\0\0M4V isomiso2", 2, true}, {"3gp4\0\0\0\0isomiso2xxxx", 3, true},
        {"3g2a\0\0\0\0xxxx3g2axxxx", 4, true}, {"M4B \0\0\0\0M4B isomiso2", 1, false},
        {"M4B \0\0\0\0M4B isomiso2", 5, true}, {"qt  \0\0\0\0qt  isomiso2", 5, false},
        {"abcd\0\0\0\0efghijklmnop", 5, false},
    };
    for (const auto& k : cases) {
        const QByteArray file = Atom("ftyp", QByteArray(k.brands, 20)) + Atom("moov", Mvhd(1000, 1000)) +
                                Atom("mdat", QByteArray(700, '\x33'));
        const QString path = WriteTempFile(dir, QStringLiteral("brand.mp4"), file + QByteArray(1024, '\x44'));
        DirectCheck d(path);
        EXPECT_EQ(d.raw.CheckMp4(&d.entry, 0, k.variant), k.found) << k.brands << " " << k.variant;
        if (k.found) {
            EXPECT_EQ(d.entry.llSize, static_cast<quint64>(file.size())) << k.brands;
        }
    }
}

// MPEG program and elementary streams: end codes, packs and system headers.
TEST_F(VideoCarving, MpegStreamsEndWhereTheirStructureSays)
{
    const QByteArray pack = QByteArray("\0\0\1\xBA\x44\0\4\0\4\1\1\x89\xC3\xF8", 14);
    const QByteArray system = QByteArray("\0\0\1\xBB", 4) + Be16(6) + QByteArray(6, '\x7F');
    const QByteArray video = QByteArray("\0\0\1\xE0", 4) + Be16(100) + QByteArray(100, '\x55');
    const QByteArray end = QByteArray("\0\0\1\xB9", 4);
    const QByteArray noise(600, '\xAB');
    const QByteArray sequence = QByteArray("\0\0\1\xB3\x0A\0\x78\x13\xFF\xFF\xE0\x18\0\0\1\xB8", 16) + QByteArray(200, '\x66');
    const QByteArray seqEnd = QByteArray("\0\0\1\xB7", 4);
    const struct {
        const char* name;
        QByteArray file;
        QByteArray tail;
        bool video;   // CheckMpegVideo, else CheckMpegProgramStream
        bool found;
    } cases[] = {
        // The end code closes the stream even when length-like bytes follow.
        {"end code", pack + system + video + end, QByteArray("\0\0\1\xE0\x10\0", 6) + noise, false, true},
        {"end code then pack", pack + video + end + pack + video, noise, false, true},
        {"no system header", pack + video + pack + video, noise, false, true},
        {"no system header, video record", pack + video + pack + video, noise, true, false},
        {"system header, video record", pack + system + video + pack + video, noise, true, true},
        {"elementary with end", sequence + seqEnd, noise, true, true},
        {"two sequences", sequence + seqEnd + sequence + seqEnd, noise, true, true},
    };
    for (const auto& k : cases) {
        const QString path = WriteTempFile(dir, QStringLiteral("mpeg.bin"), k.file + k.tail);
        DirectCheck d(path);
        const bool found = k.video ? d.raw.CheckMpegVideo(&d.entry, 0, &d.skip) : d.raw.CheckMpegProgramStream(&d.entry, 0, &d.skip);
        EXPECT_EQ(found && d.entry.llSize != 0, k.found) << k.name;
        if (k.found) {
            EXPECT_EQ(d.entry.llSize, static_cast<quint64>(k.file.size())) << k.name;
        }
    }
    // An elementary stream without a sequence end gives no length.
    const QString open = WriteTempFile(dir, QStringLiteral("open.m1v"), sequence + noise);
    DirectCheck d(open);
    d.raw.CheckMpegVideo(&d.entry, 0, &d.skip);
    EXPECT_EQ(d.entry.llSize, 0u);
}

// Transport streams end before a packet whose time stamp runs backwards;
// MXF units take every BER length form.
TEST_F(VideoCarving, TransportStreamAndMxfWalks)
{
    const QByteArray ts = Sample(QStringLiteral("stream.m2ts"));
    ASSERT_GT(ts.size(), 192 * 20);
    QByteArray backwards = ts;
    backwards.replace(192 * 12, 4, Be32(0));
    const QByteArray noise(2048, '\x21');
    {
        DirectCheck d(WriteTempFile(dir, QStringLiteral("ts.bin"), backwards + noise));
        ASSERT_TRUE(d.raw.CheckAvchd(&d.entry, 0, &d.skip));
        EXPECT_EQ(d.entry.llSize, 192u * 12);
        EXPECT_EQ(d.skip, 1);
    }

    const QByteArray partition = QByteArray("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02\x04\x00", 16);
    const QByteArray fill = QByteArray("\x06\x0E\x2B\x34\x01\x01\x01\x02\x03\x01\x02\x10\x01\x00\x00\x00", 16);
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"long forms", partition + QByteArray("\x84\0\0\0\x58", 5) + QByteArray(0x58, 0) + fill +
                           QByteArray("\x83\0\1\0", 4) + QByteArray(256, 1) + fill + QByteArray("\x28", 1) + QByteArray(40, 2)},
        {"eight bytes", partition + QByteArray("\x88", 1) + Be64(0x40) + QByteArray(0x40, 0) + fill +
                            QByteArray("\x81\x90", 2) + QByteArray(0x90, 3)},
    };
    for (const auto& k : cases) {
        DirectCheck d(WriteTempFile(dir, QStringLiteral("mxf.bin"), k.file + noise));
        ASSERT_TRUE(d.raw.CheckMxf(&d.entry, 0, &d.skip)) << k.name;
        EXPECT_EQ(d.entry.llSize, static_cast<quint64>(k.file.size())) << k.name;
    }
}

} // namespace

namespace {

// A FLIC animation of one empty frame, laid out by the format's rules.
QByteArray Flic(quint16 depth = 8, quint32 firstFrame = 128, quint16 frameType = 0xF1FA)
{
    QByteArray b(128 + 16, 0);
    qToLittleEndian<quint32>(static_cast<quint32>(b.size()), b.data());
    qToLittleEndian<quint16>(0xAF12, b.data() + 4);
    qToLittleEndian<quint16>(1, b.data() + 6);
    qToLittleEndian<quint16>(320, b.data() + 8);
    qToLittleEndian<quint16>(200, b.data() + 10);
    qToLittleEndian<quint16>(depth, b.data() + 12);
    qToLittleEndian<quint16>(3, b.data() + 14);
    qToLittleEndian<quint32>(70, b.data() + 16);
    qToLittleEndian<quint32>(firstFrame, b.data() + 80);
    qToLittleEndian<quint32>(128 + 16, b.data() + 84);
    qToLittleEndian<quint32>(16, b.data() + 128);
    qToLittleEndian<quint16>(frameType, b.data() + 132);
    return b;
}

} // namespace

// A FLIC file is sized by its header once its fields and first frame check out.
TEST(FlicCarving, HeaderAndFirstFrameAreChecked)
{
    const QByteArray flic = Flic();
    ExpectFinds({
                    {"one frame", flic, static_cast<quint64>(flic.size()), "FLC"},
                    {"depth of 7 bits", Flic(7), 0, ""},
                    {"first frame past the end", Flic(8, 200), 0, ""},
                    {"first chunk no frame", Flic(8, 128, 0x1234), 0, ""},
                },
                {207}, 207, TitleCheck::WhenGiven);
}

namespace {

// A DVM movie laid out by the format's description: the header, then frames
// of palette (six-bit entries) and pixels (below the colour count).
QByteArray Dvm(const QByteArray& header, int paletteBytes, quint8 pixelLimit, int frames = 2)
{
    QByteArray m = header;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < paletteBytes; ++i)
            m += char((i * 7 + f) % 64);
        for (int i = 0; i < 160 * 100; ++i)
            m += char((i + f) % pixelLimit);
    }
    return m;
}

} // namespace

// DVM movies of each header version are found, sized by the type's average
// (no frame count is stored); headers random bytes would give are refused.
// The drawing and clock types, whose headers are known only by their three
// letters, need the zero bytes of a binary header after them.
TEST(DvmCarving, HeadersOfEachVersionAreChecked)
{
    const quint64 dvmAverage = 10240 * 1024;
    const quint64 smallAverage = 1024 * 1024;
    const QByteArray quarter = Dvm(QByteArray("DVMQ\x28\0", 6), 48, 16);
    // Version 3.1: 256 colours, standard palette, with a text of five letters.
    const QByteArray text = Dvm(QByteArray("DVMV\x31\x18\x28\0\5\0", 10) + "hello", 0, 255);
    // Version 4.0: four colours, one enhanced palette for the whole movie.
    const QByteArray wholePalette = Dvm(QByteArray("DVMV\x40\x26\x28\0", 8) + QByteArray(12, '\x3F'), 0, 4);
    QByteArray paletteTooBright = quarter;
    paletteTooBright[6 + 20] = char(64);
    QByteArray pixelTooHigh = quarter;
    pixelTooHigh[6 + 48 + 30] = char(16);
    const QByteArray drawing = QByteArray("DS4") + Le32(1) + Le32(0x200) + Le32(3) + Le32(0) + QByteArray(48, '\x5A');
    const QByteArray clock = QByteArray("CLK") + Le16(2) + Le16(0) + Le32(64) + QByteArray(56, 0);
    const QByteArray randomAfter = QByteArray("DS4") + QByteArray("\x8E\x31\x77\xC2\x05\xD4\x61\x9A", 8).repeated(8);
    ExpectFinds({
                    {"version 1.0, quarter screen", quarter, dvmAverage, "DVM"},
                    {"version 3.1 with text", text, dvmAverage, "DVM"},
                    {"version 4.0, one palette", wholePalette, dvmAverage, "DVM"},
                    {"palette entry above six bits", paletteTooBright, 0, ""},
                    {"pixel above the colour count", pixelTooHigh, 0, ""},
                    {"version 2.5", Dvm(QByteArray("DVMV\x25\x20\x28\0", 8), 48, 16), 0, ""},
                    {"text flag before version 3.1", Dvm(QByteArray("DVMV\x30\x08\x28\0\0\0", 10), 0, 16), 0, ""},
                    {"one palette without enhanced palettes", Dvm(QByteArray("DVMV\x40\x02\x28\0", 8), 0, 16), 0, ""},
                    {"drawing header", drawing, smallAverage, "DS4"},
                    {"clock header", clock, 64 * 1024, "CLK"},
                    {"drawing letters before random bytes", randomAfter, 0, ""},
                },
                {202, 190, 208}, 202, TitleCheck::WhenGiven);
}

// Two of ffmpeg's streams one after the other, each repeating its sequence
// header at every group: the second one's first group starts the time code
// again, which ends the first stream before the zeros that lead to it,
// whether free space lies between them or only the padding to the next sector.
TEST(MpegCarving, ElementaryStreamWithoutEndEndsWhereTheNextStreamBegins)
{
    const QByteArray first = FileContents(FixturePath(QStringLiteral("carving-video/elementary-open.m1v")));
    const QByteArray ended = FileContents(FixturePath(QStringLiteral("carving-video/elementary.m1v")));
    const QByteArray second = ended.left(ended.size() - 4);
    ASSERT_GT(first.count(QByteArray("\0\0\1\xB3", 4)), 1) << "the stream repeats its sequence header";
    ASSERT_NE(first.at(first.size() - 1), '\0');
    const auto padded = [](QByteArray b) { return b + QByteArray(int((kSector - b.size() % kSector) % kSector), '\0'); };
    const struct {
        const char* what;
        int gap;   // zero bytes after the first stream, before the padding
    } cases[] = {
        {"100 KiB of free space between them", 100 << 10},
        {"the next one in the sector after it", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QByteArray head = padded(first + QByteArray(c.gap, '\0'));
        const QByteArray bytes = RandomBytes(64 * kSector, 91) + head + padded(second) + QByteArray(2 * kSector, '\0')
                                 + RandomBytes(16 * kSector, 92);
        const QString path = WriteTempFile(dir, QStringLiteral("two.img"), bytes);
        const QList<CarvedFind> finds = CarveImage(path, ShippedTypes());
        const struct {
            quint64 sector;
            int length;
        } streams[] = {{64, int(first.size())}, {64 + quint64(head.size()) / kSector, int(second.size())}};
        for (const auto& stream : streams) {
            const CarvedFind* f = FindAtSector(finds, stream.sector);
            ASSERT_NE(f, nullptr) << "sector " << stream.sector;
            EXPECT_EQ(f->length, quint64(stream.length)) << "sector " << stream.sector;
            EXPECT_EQ(f->extension, QLatin1String("MPEG"));
        }
    }
}

// The MPEG type's pack-header record walks a program stream when the program
// stream type is not searched: ffmpeg's stream is found whole under "MPEG".
TEST(MpegCarving, PackHeaderRecordWalksProgramStreams)
{
    const QByteArray program = FileContents(FixturePath(QStringLiteral("carving-video/program.mpg")));
    ExpectFinds({
                    {"program stream", program, static_cast<quint64>(program.size()), "MPEG"},
                },
                {68, 69}, 69, TitleCheck::WhenGiven);
}

// ffmpeg's elementary stream as it writes it, without a sequence end: found,
// and cut before its last picture, whose end no start code marks.
TEST(MpegCarving, ElementaryStreamWithoutEndIsCutBeforeItsLastPicture)
{
    const QByteArray ended = FileContents(FixturePath(QStringLiteral("carving-video/elementary.m1v")));
    ASSERT_TRUE(ended.endsWith(QByteArray("\0\0\1\xB7", 4)));
    const QByteArray open = ended.left(ended.size() - 4);
    const int lastPicture = open.lastIndexOf(QByteArray("\0\0\1\0", 4));
    ASSERT_GT(lastPicture, open.indexOf(QByteArray("\0\0\1\0", 4)));
    ExpectFinds({
                    {"no sequence end", open, static_cast<quint64>(lastPicture), "MPEG"},
                },
                ShippedTypes(), 68, TitleCheck::WhenGiven);
}

// The same stream where something marks its last picture's end: free space
// (zeros) after it, or the pack header of a program stream laid behind it:
// found whole.
TEST(MpegCarving, ElementaryStreamWithoutEndEndsAfterItsLastPicture)
{
    const QByteArray ended = FileContents(FixturePath(QStringLiteral("carving-video/elementary.m1v")));
    const QByteArray open = ended.left(ended.size() - 4);
    ASSERT_NE(open.at(open.size() - 1), '\0') << "the last picture's data is expected to end on a non-zero byte";
    const QByteArray program = FileContents(FixturePath(QStringLiteral("carving-video/program.mpg")));
    ASSERT_FALSE(program.isEmpty());
    const auto padded = [](QByteArray b) { return b + QByteArray(int((kSector - b.size() % kSector) % kSector), '\0'); };
    const struct {
        const char* what;
        QByteArray after;   // what follows the stream, up to the next random bytes
    } cases[] = {
        {"free space after it", QByteArray(2 * kSector, '\0')},
        {"a program stream right after it", program},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QByteArray head = RandomBytes(64 * kSector, 89);
        const QByteArray bytes = head + padded(open + c.after) + RandomBytes(16 * kSector, 90);
        const QString path = WriteTempFile(dir, QStringLiteral("es.img"), bytes);
        const QList<CarvedFind> finds = CarveImage(path, ShippedTypes());
        const CarvedFind* f = FindAtSector(finds, 64);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->length, quint64(open.size()));
        EXPECT_EQ(f->extension, QLatin1String("MPEG"));
    }
}
