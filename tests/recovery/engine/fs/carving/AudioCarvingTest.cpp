#include "ByteFields.h"
#include "CarvingPass.h"
#include "DirectCheck.h"
#include "ExpectedFind.h"
#include "TestSupport.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSector = 512;

QByteArray Sample(const QString& name)
{
    return FileContents(FixturePath(QStringLiteral("carving-audio/") + name));
}

// Samples written one after another at sector starts, random bytes between
// them and around them.
PlacedImage Place(const TempDir& dir, const QList<QPair<QString, QByteArray>>& samples, quint32 seed)
{
    return PlaceNamedSamples(dir.file(QStringLiteral("audio-%1.img").arg(seed)), samples, seed, 64 * 1024, 4, 32);
}

// A standard MIDI file: the header chunk and one track per entry, each track
// a name event when a name is given and the end-of-track event.
QByteArray Midi(const QList<QByteArray>& trackNames, int emptyTrackAt = -1)
{
    QByteArray m = QByteArray("MThd", 4) + Be32(6) + QByteArray("\0\1\0", 3) +
                   static_cast<char>(trackNames.size()) + QByteArray("\1\xE0", 2);
    for (int i = 0; i < trackNames.size(); ++i) {
        QByteArray events;
        if (!trackNames[i].isEmpty())
            events += QByteArray("\0\xFF\x03", 3) + static_cast<char>(trackNames[i].size()) + trackNames[i];
        events += QByteArray("\0\x90\x3C\x40\x60\x80\x3C\x40\0\xFF\x2F\0", 12);
        if (i == emptyTrackAt)
            events.clear();
        m += QByteArray("MTrk", 4) + Be32(events.size()) + events;
    }
    return m;
}

class AudioCarving : public ::testing::Test
{
protected:
    TempDir dir;
};

// Every sample of the open tools amid random bytes is found at its sector,
// with the length of the file the tool wrote and the extension of its type.
TEST_F(AudioCarving, SamplesAmidRandomBytesAreFoundWithTheirExactLength)
{
    const struct {
        const char* file;
        const char* extension;
    } cases[] = {
        {"cbr-tagged.mp3", "MP3"}, {"bare.mp3", "MP3"},    {"vbr.mp3", "MP3"},     {"vbr-bare.mp3", "MP3"},
        {"mpeg2.mp3", "MP3"},      {"mpeg2-vbr.mp3", "MP3"}, {"pcm.wav", "WAV"},    {"adpcm.wav", "WAV"},
        {"tone.aiff", "AIFF"},     {"tone.aifc", "AIFF"},  {"tone.au", "AU"},      {"tone.ogg", "OGG"},
        {"tone.aac", "AAC"},       {"tone.wma", "WMA"},    {"clip.wmv", "WMV"},    {"clip.flv", "FLV"},
        {"clip.mkv", "MKV"},       {"clip.avi", "AVI"},    {"clip.swf", "SWF"},
        // Ogg's other audio codecs, each stream followed to its last page.
        {"tone.opus", "OGG"},      {"tone-flac.oga", "OGG"}, {"tone.spx", "OGG"},
        {"clip-compressed.swf", "SWF"},
        // ADTS of MPEG-4, as encoders write it by default, beside the MPEG-2 one above.
        {"tone-mpeg4.aac", "AAC"},
    };
    QList<QPair<QString, QByteArray>> samples;
    for (const auto& c : cases)
        samples.append({c.file, Sample(c.file)});
    samples.append({"song.mid", Midi({"Piano", "Strings"})});
    const PlacedImage image = Place(dir, samples, 31);
    const QList<CarvedFind> finds = CarveImage(image.path, ShippedTypes());

    for (const auto& s : samples) {
        SCOPED_TRACE(s.first.toStdString());
        const CarvedFind* f = FindAtSector(finds, image.sectorOf[s.first]);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->length, static_cast<quint64>(s.second.size()));
    }
    for (const auto& c : cases)
        EXPECT_EQ(FindAtSector(finds, image.sectorOf[c.file])->extension, QLatin1String(c.extension)) << c.file;
    EXPECT_EQ(FindAtSector(finds, image.sectorOf["song.mid"])->extension, QLatin1String("MIDI"));
    // Nothing is found in the random bytes between the samples.
    QList<quint64> sectors;
    QList<qint64> sizes;
    for (const auto& s : samples) {
        sectors << image.sectorOf[s.first];
        sizes << s.second.size();
    }
    ExpectFindsOnlyInSamples(finds, sectors, sizes, kSector);
}

// The names the carved files get from their tags, headers and durations.
TEST_F(AudioCarving, TitlesFromTagsHeadersAndDurations)
{
    const QString ogg = FixturePath(QStringLiteral("carving-audio/tone.ogg"));
    const QRegularExpressionMatch vendor =
        QRegularExpression(QStringLiteral("Vendor: Xiph[^\\n]*?(\\d{4})(\\d{2})(\\d{2})"))
            .match(HostToolOutput(QStringLiteral("ogginfo"), {ogg}));
    ASSERT_TRUE(vendor.hasMatch());

    QByteArray wavInfo = Sample("pcm.wav");
    const QByteArray list = QByteArray("LIST", 4) + Le32(4 + 8 + 10) + "INFOINAM" + Le32(9) + QByteArray("Birdsong\0\0", 10);
    wavInfo += list;
    wavInfo = Patched(wavInfo, 4, Le32(wavInfo.size() - 8));
    QByteArray wavArtist = Sample("pcm.wav");
    wavArtist += QByteArray("LIST", 4) + Le32(4 + 8 + 6 + 8 + 6) + "INFOIART" + Le32(6) + QByteArray("Bird\0\0", 6) +
                 "IPRD" + Le32(6) + QByteArray("Album\0", 6);
    wavArtist = Patched(wavArtist, 4, Le32(wavArtist.size() - 8));

    // An annotation of ten bytes of other text and then a date.
    QByteArray aiff = Sample("tone.aiff");
    const QByteArray anno = QByteArray("ANNO", 4) + Be32(30) + "recorded: " + "2011-04-05 10:11:12" + QByteArray(1, '\0');
    aiff.insert(12, anno);
    aiff = Patched(aiff, 4, Be32(aiff.size() - 8));

    const QList<QPair<QString, QByteArray>> samples = {
        {"cbr-tagged.mp3", Sample("cbr-tagged.mp3")}, {"bare.mp3", Sample("bare.mp3")},
        {"tone.ogg", Sample("tone.ogg")},             {"pcm.wav", Sample("pcm.wav")},
        {"wav-info", wavInfo},                        {"wav-artist", wavArtist},
        {"aiff-anno", aiff},                          {"tone.wma", Sample("tone.wma")},
        {"clip.mkv", Sample("clip.mkv")},             {"clip.avi", Sample("clip.avi")},
        {"song.mid", Midi({"Piano", "", "Strings", ""})},
    };
    const PlacedImage image = Place(dir, samples, 32);
    const QList<CarvedFind> finds = CarveImage(image.path, ShippedTypes());
    const auto at = [&](const char* name) {
        const CarvedFind* f = FindAtSector(finds, image.sectorOf[name]);
        EXPECT_NE(f, nullptr) << name;
        static const CarvedFind none;
        return f ? f : &none;
    };
    const auto sector = [&](const char* name) { return QString::number(image.sectorOf[name]); };

    // ID3v1 title, then the duration (49168 bytes at 128 kbit/s: 3 s).
    EXPECT_EQ(at("cbr-tagged.mp3")->title, "Night Song-00-00-03-" + sector("cbr-tagged.mp3"));
    EXPECT_EQ(at("bare.mp3")->title, QString());
    const QString date = vendor.captured(1) + '-' + vendor.captured(2) + '-' + vendor.captured(3);
    EXPECT_EQ(at("tone.ogg")->title, "Evening(" + date + ")");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(at("tone.ogg")->entry.reserved106)),
              (vendor.captured(1) + vendor.captured(2) + vendor.captured(3)).toLatin1());
    // 32044 bytes at 16000 bytes a second.
    EXPECT_EQ(at("pcm.wav")->title, "00-00-02-" + sector("pcm.wav"));
    EXPECT_EQ(at("wav-info")->title, "Birdsong00-00-02-" + sector("wav-info"));
    EXPECT_EQ(at("wav-artist")->title, "Album00-00-02-" + sector("wav-artist"));
    EXPECT_EQ(at("aiff-anno")->title, QStringLiteral("(2011-04-05 10-11-12)"));
    EXPECT_STREQ(reinterpret_cast<const char*>(at("aiff-anno")->entry.reserved106), "20110405101112");
    EXPECT_EQ(at("aiff-anno")->length, static_cast<quint64>(aiff.size()));
    EXPECT_EQ(at("tone.wma")->title, "Tune-" + sector("tone.wma"));
    EXPECT_EQ(at("clip.mkv")->title, QStringLiteral("Clip"));
    EXPECT_EQ(at("clip.avi")->title, "480x640-" + sector("clip.avi"));
    EXPECT_EQ(at("song.mid")->title, "Strings-" + sector("song.mid"));
}

// MPEG audio frame rules and trailing tags, on streams cut and patched.
TEST_F(AudioCarving, MpegFramesAndTags)
{
    const QByteArray bare = Sample("bare.mp3");
    // 128 kbit/s at 44.1 kHz: 417 bytes a frame, 418 with padding.
    const int f1 = (bare[2] & 2) ? 418 : 417;
    const int f2 = f1 + ((bare[f1 + 2] & 2) ? 418 : 417);
    const int f3 = f2 + ((bare[f2 + 2] & 2) ? 418 : 417);

    // An APEv2 tag of its own size with a title, then an ID3v1 tag.
    const QByteArray item = Le32(6) + Le32(0) + QByteArray("Title\0Rain\0\0", 12);
    const auto apeHeader = [&](quint32 flags) {
        return QByteArray("APETAGEX", 8) + Le32(2000) + Le32(item.size() + 32) + Le32(1) + Le32(flags) +
               QByteArray(8, '\0');
    };
    const QByteArray ape = apeHeader(0xA0000000) + item + apeHeader(0x80000000);
    const QByteArray id3v1 = QByteArray("TAG", 3) + QByteArray("Sun").leftJustified(125, '\0');

    const struct {
        const char* what;
        QByteArray bytes;
        bool found;
        quint64 length;
        const char* title;
    } cases[] = {
        {"three frames", bare.left(f3), true, static_cast<quint64>(f3), ""},
        {"third header invalid", Patched(bare.left(f3), f2 + 2, QByteArray(1, '\xF0')), false, 0, ""},
        {"free format second frame", Patched(bare, f1 + 2, QByteArray(1, '\x00')), false, 0, ""},
        {"reserved sample rate", Patched(bare, f2 + 2, QByteArray(1, '\x9C')), false, 0, ""},
        {"ape tag", bare.left(f3) + ape, true, static_cast<quint64>(f3 + ape.size()), "Rain"},
        {"ape then id3v1", bare.left(f3) + ape + id3v1, true, static_cast<quint64>(f3 + ape.size() + 128), "Sun"},
    };
    QList<QPair<QString, QByteArray>> samples;
    for (const auto& c : cases)
        samples.append({c.what, c.bytes});
    const PlacedImage image = Place(dir, samples, 33);
    DirectCheck check(image.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        check.raw.strCarvedTitle.clear();
        const quint64 sector = image.sectorOf[c.what];
        ASSERT_EQ(check.raw.CheckMp3Frames(&check.entry, sector, &check.skip), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(check.entry.llSize, c.length);
        EXPECT_EQ(check.raw.strCarvedTitle, *c.title ? c.title + QStringLiteral("-%1").arg(sector) : QString());
    }

    // A Xing header gives the stream's length at once and asks for no skip.
    const QByteArray vbr = Sample("vbr.mp3");
    const int tag = ((vbr[6] & 0x7F) << 21 | (vbr[7] & 0x7F) << 14 | (vbr[8] & 0x7F) << 7 | (vbr[9] & 0x7F)) + 10;
    const int xing = vbr.indexOf("Xing", tag);
    ASSERT_GT(xing, 0);
    const quint32 streamBytes = qFromBigEndian<quint32>(vbr.constData() + xing + 12);
    const PlacedImage tagged = Place(dir, {{"vbr", vbr}, {"vbr-id3v1", vbr + id3v1}}, 34);
    DirectCheck x(tagged.path);
    for (const char* name : {"vbr", "vbr-id3v1"}) {
        SCOPED_TRACE(name);
        x.skip = 7;
        ASSERT_TRUE(x.raw.CheckMp3Tagged(&x.entry, tagged.sectorOf[name], &x.skip));
        EXPECT_EQ(x.entry.llSize, tag + streamBytes + (QByteArray(name).endsWith("id3v1") ? 128u : 0u));
        EXPECT_EQ(x.skip, 0);
    }
}

// Damaged, cut and unusual containers are refused, cut where their chains
// end, or sized in 64 bits.
TEST_F(AudioCarving, DamagedAndLargeContainers)
{
    const QByteArray avi = Sample("clip.avi");
    const QByteArray mkv = Sample("clip.mkv");
    const QByteArray au = Sample("tone.au");
    const QByteArray flv = Sample("clip.flv");
    const QByteArray ogg = Sample("tone.ogg");
    const int secondPage = ogg.indexOf("OggS", 4);
    const int thirdPage = ogg.indexOf("OggS", secondPage + 4);
    const int segmentSize = mkv.indexOf("\x18\x53\x80\x67") + 4;
    QByteArray mkvHuge = Patched(mkv, segmentSize, QByteArray("\x01\x00\x00\x01\x00\x00\x00\x00", 8));
    QByteArray mkvUnknown = Patched(mkv, segmentSize, QByteArray("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
    const QByteArray midi = Midi({"One", "Two", "Three"}, 1);
    const int secondTrack = 14 + 8 + midi.mid(18, 4).toHex().toUInt(nullptr, 16);
    const int lastFlvTag = flv.size() - 4 - qFromBigEndian<quint32>(flv.constData() + flv.size() - 4);

    // RealAudio: after a ".ra4" header of the given length, the "RaTC" chunk ends the file.
    const QByteArray ra4 = QByteArray("\x2E\x72\x61\xFD\0\4\0\0.ra4", 12) + Be32(40) + QByteArray(40, '\x11') +
                           "RaTC" + Be32(300) + QByteArray(300, '\x22');
    const QByteArray ra3 = QByteArray("\x2E\x72\x61\xFD\0\3\0\0", 8) + "RaTC" + Be32(100) + QByteArray(100, '\x33');

    enum Check { Avi, Mkv, Au, Flv, Ogg, Midi_, Ra };
    const struct {
        const char* what;
        Check check;
        QByteArray bytes;
        bool found;
        quint64 length;
    } cases[] = {
        {"avi with an unknown chunk after its header list", Avi,
         Patched(avi, 12 + 8 + qFromLittleEndian<quint32>(avi.constData() + 16), "ZZZZ"), true,
         12 + 8 + qFromLittleEndian<quint32>(avi.constData() + 16)},
        {"mkv whose segment is over 4 GiB", Mkv, mkvHuge, true, 0x100000000ull + segmentSize + 8},
        {"mkv of unknown size", Mkv, mkvUnknown, false, 0},
        {"au of unknown size", Au, Patched(au, 8, Be32(0xFFFFFFFF)), true,
         0xFFFFFFFFull + qFromBigEndian<quint32>(au.constData() + 4)},
        {"flv whose last back-pointer is wrong", Flv, Patched(flv, flv.size() - 4, Be32(1)), true,
         static_cast<quint64>(flv.size() - 4)},
        {"flv whose last tag is of no known type", Flv, Patched(flv, lastFlvTag, QByteArray(1, '\x07')), true,
         static_cast<quint64>(lastFlvTag)},
        {"ogg followed by another stream", Ogg, ogg + ogg, true, static_cast<quint64>(2 * ogg.size())},
        {"ogg with its second page damaged", Ogg, Patched(ogg, ogg.indexOf("OggS", 4), "OggX"), true,
         static_cast<quint64>(ogg.indexOf("OggS", 4))},
        // A byte changed inside a page fails that page's CRC: the file ends before it.
        {"ogg with a byte of its third page changed", Ogg, Flipped(ogg, thirdPage + 40), true,
         static_cast<quint64>(thirdPage)},
        {"ogg whose first page fails its CRC", Ogg, Flipped(ogg, 40), false, 0},
        // Pages after the last page of every stream are not the file's.
        {"ogg followed by a page of its stream", Ogg, ogg + ogg.mid(secondPage, thirdPage - secondPage), true,
         static_cast<quint64>(ogg.size())},
        {"midi whose second track is empty", Midi_, midi, true, static_cast<quint64>(secondTrack + 8)},
        {"realaudio 4", Ra, ra4, true, 16 + 40 + 8 + 300},
        {"realaudio 3", Ra, ra3, true, 8 + 8 + 100},
        {"realaudio without its chunk", Ra, Patched(ra4, 56, "RaTX"), false, 0},
    };
    QList<QPair<QString, QByteArray>> samples;
    for (const auto& c : cases)
        samples.append({c.what, c.bytes});
    const PlacedImage image = Place(dir, samples, 35);
    DirectCheck check(image.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 s = image.sectorOf[c.what];
        bool found = false;
        switch (c.check) {
        case Avi: found = check.raw.CheckAvi(&check.entry, s); break;
        case Mkv: found = check.raw.CheckMatroska(&check.entry, s); break;
        case Au: found = check.raw.CheckAu(&check.entry, s); break;
        case Flv: found = check.raw.CheckFlv(&check.entry, s); break;
        case Ogg: found = check.raw.CheckOgg(&check.entry, s, &check.skip); break;
        case Midi_: found = check.raw.CheckMidi(&check.entry, s, &check.skip); break;
        case Ra: found = check.raw.CheckRealAudio(&check.entry, s); break;
        }
        EXPECT_EQ(found && check.entry.llSize != 0, c.found);
        if (c.found) {
            EXPECT_EQ(check.entry.llSize, c.length);
        }
    }

    // Files cut off by the end of the source: a chain that runs past it is no
    // file, one that ends with it is.
    for (const bool cut : {true, false}) {
        const QByteArray bytes = cut ? avi.left(avi.size() / 2) : avi;
        PlacedImage last = Place(dir, {{"avi", bytes}}, cut ? 37 : 38);
        ASSERT_TRUE(QFile::resize(last.path, last.sectorOf["avi"] * kSector + bytes.size()));
        DirectCheck end(last.path);
        EXPECT_EQ(end.raw.CheckAvi(&end.entry, last.sectorOf["avi"]), !cut);
        EXPECT_EQ(end.entry.llSize, cut ? 0u : static_cast<quint64>(avi.size()));
    }

    // The codec count tells audio from video: each is refused as the other.
    const PlacedImage asf = Place(dir, {{"wma", Sample("tone.wma")}, {"wmv", Sample("clip.wmv")}}, 36);
    DirectCheck a(asf.path);
    EXPECT_TRUE(a.raw.CheckAsf(&a.entry, asf.sectorOf["wma"], 0));
    EXPECT_FALSE(a.raw.CheckAsf(&a.entry, asf.sectorOf["wma"], 1));
    EXPECT_TRUE(a.raw.CheckAsf(&a.entry, asf.sectorOf["wmv"], 1));
    EXPECT_FALSE(a.raw.CheckAsf(&a.entry, asf.sectorOf["wmv"], 0));
}

// An OpenDML file of two RIFF parts over 1 GiB, as a sparse image: the
// second part counts, with 64-bit positions.
TEST_F(AudioCarving, OpenDmlAviOverOneGiBIsSizedWhole)
{
    const quint64 first = 0x40000000;        // the first RIFF part's body
    const quint64 second = 0x20000000;
    QByteArray head = QByteArray("RIFF", 4) + Le32(static_cast<quint32>(first)) + "AVI ";
    head += QByteArray("LIST", 4) + Le32(4 + 8 + 56) + "hdrlavih" + Le32(56) + QByteArray(56, '\0');
    head = Patched(head, 64, Le32(320) + Le32(240));
    const quint64 movi = first + 8 - head.size() - 8;
    head += QByteArray("LIST", 4) + Le32(static_cast<quint32>(movi)) + "movi";

    const QString path = dir.file(QStringLiteral("opendml.img"));
    const quint64 start = 4096;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(out.seek(start));
    out.write(head);
    ASSERT_TRUE(out.seek(start + first + 8));
    out.write(QByteArray("RIFF", 4) + Le32(static_cast<quint32>(second)) + "AVIXLIST" +
              Le32(static_cast<quint32>(second - 4 - 8)) + "movi");
    ASSERT_TRUE(out.seek(start + first + 8 + second + 8));
    out.write(QByteArray("garbage!"));
    out.close();

    DirectCheck check(path);
    ASSERT_TRUE(check.raw.CheckAvi(&check.entry, start / kSector));
    EXPECT_EQ(check.entry.llSize, first + 8 + second + 8);
    EXPECT_EQ(check.raw.strCarvedTitle, QStringLiteral("240x320-%1").arg(start / kSector));
}

} // namespace
