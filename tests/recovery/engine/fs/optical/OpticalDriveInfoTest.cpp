/*
 * Feeds hand-made MMC replies to the optical drive registration code and checks the record it
 * builds from them: disc kind, sessions, tracks, names and sizes. LoadDisc gives a
 * CannedOpticalDevice its replies, Register passes the device to RegisterOpticalDrive with a fresh
 * context, and the tests compare fields of the resulting record. To stage a failure, a test sets a
 * status for one command before it calls Register. The last test skips registration, calls the
 * command functions directly and compares the exact command blocks the device was sent.
 */
#include "CannedOpticalDevice.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/engine/fs/optical/OpticalMmc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Key = CannedOpticalDevice;

// A drive holding a finalised disc with the given profile and tracks.
void LoadDisc(CannedOpticalDevice& d, quint16 profile, quint8 sessions, const std::vector<mmc::Track>& tracks,
              quint8 statusByte = 0x0E)
{
    // With no tracks the last track number is 0, and that 0 also goes into the disc information
    // and both table-of-contents replies.
    const quint8 last = tracks.empty() ? 0 : tracks.back().number;
    // Replies are keyed by opcode. 0x43 and 0x52 take a second key, the table-of-contents format
    // or the track number, because their answer depends on it.
    d.replies[Key::Key(0x12)] = mmc::Inquiry("ACME", "Burner 9000");
    d.replies[Key::Key(0x46)] = mmc::Configuration(profile);
    d.replies[Key::Key(0x51)] = mmc::DiscInformation(statusByte, sessions, last);
    d.replies[Key::Key(0x43, 1)] = mmc::TocSessions(sessions, last);
    d.replies[Key::Key(0x43, 0)] = mmc::Toc(last);
    for (const mmc::Track& t : tracks)
        d.replies[Key::Key(0x52, t.number)] = mmc::TrackInformation(t);
    // Forty zeroed sectors of 2,048 bytes. A test whose tracks are read further in has to assign a
    // larger medium after this call.
    d.media.assign(40 * 2048, 0);
}

// Makes a std::string so that EXPECT_EQ compares characters; two char pointers would be compared
// as addresses.
std::string Text(const char* field) { return field; }

// Registration fills the context through its address, and drive stays null when there is no disc
// to record.
struct Registered {
    OpticalDriveContext context;
    OpticalDeviceRecord* drive = nullptr;
};

void Register(CannedOpticalDevice& d, Registered* r)
{
    r->drive = RegisterOpticalDrive(&r->context, d, "disk3", "/dev/rdisk3");
}

} // namespace

TEST(OpticalDriveInfo, EmptyDriveIsLeftOutAndBlankDiscIsRecordedBlank)
{
    CannedOpticalDevice empty;
    // The refused disc information command is all that stands for an empty drive here; no reply is
    // set for the other commands.
    empty.statuses[Key::Key(0x51)] = OpticalDevice::kCheckCondition;
    Registered none;
    Register(empty, &none);
    EXPECT_EQ(none.drive, nullptr);
    EXPECT_EQ(none.context.bDriveCount, 0);
    EXPECT_EQ(none.context.pFirstDrive, nullptr);

    CannedOpticalDevice blank;
    LoadDisc(blank, 0x09, 0, {}, 0x00);   // disc status 0: empty
    Registered r;
    Register(blank, &r);
    ASSERT_NE(r.drive, nullptr);
    EXPECT_EQ(r.drive->nBlank, 1);
    EXPECT_EQ(r.drive->nMediaPresent, 0);
    EXPECT_TRUE(r.drive->disc.sessions.empty());
    EXPECT_EQ(Text(r.drive->DriveName), "CD-R");
    EXPECT_EQ(Text(r.drive->RawDevicePath), "/dev/rdisk3");

    // A disc the drive says holds data is not blank, even when its tracks
    // cannot be read; without tracks it has no sessions to scan.
    CannedOpticalDevice unreadable;
    // A track is given as number, session, data or audio, data mode, start and length: here track
    // 1 of session 1, data in mode 1, 500 sectors from sector 0.
    LoadDisc(unreadable, 0x08, 1, {{1, 1, true, 0x01, 0, 500}});
    unreadable.statuses[Key::Key(0x52, 1)] = OpticalDevice::kNotSent;
    Registered u;
    Register(unreadable, &u);
    ASSERT_NE(u.drive, nullptr);
    EXPECT_EQ(u.drive->nBlank, 0);
    EXPECT_EQ(u.drive->nMediaPresent, 1);
    EXPECT_TRUE(u.drive->disc.sessions.empty());

    // A table of contents the drive refuses marks the disc blank.
    CannedOpticalDevice refused;
    LoadDisc(refused, 0x08, 1, {{1, 1, true, 0x01, 0, 500}});
    // Only format 0, the track list, is refused. The disc information still reports status 0x0E
    // and one session, so the blank mark must come from this refusal.
    refused.statuses[Key::Key(0x43, 0)] = OpticalDevice::kCheckCondition;
    Registered f;
    Register(refused, &f);
    EXPECT_EQ(f.drive->nBlank, 1);
}

// No system mounted anything from these discs; they are described from the
// drive's answers alone and are not blank.
TEST(OpticalDriveInfo, AudioMixedOpenDvdAndBdDiscs)
{
    struct Case {
        const char* name;
        quint16 profile;
        quint8 sessions, statusByte;
        std::vector<mmc::Track> tracks;
        // expected
        quint8 mediaClass, contentKind, sessionCount, trackCount;
        const char* medium;
        const char* modeText;
        const char* fileSystem;
        // Audio tracks count as 255 on the audio-only disc but as 15 on the mixed one. The audio
        // range is likewise filled only for the mixed disc: tracks 2 and 3 give 2 and 3, the
        // audio-only disc gives 0 and 0.
        std::vector<quint8> sessionTrackModes;   // of the first session
        quint8 firstAudio, lastAudio;
    };
    const Case cases[] = {
        {"audio CD", 0x08, 1, 0x0E,
         {{1, 1, false, 0x0F, 0, 1000}, {2, 1, false, 0x0F, 1000, 2000}, {3, 1, false, 0x0F, 3000, 500}},
         1, 1, 1, 3, "CD-DA/CD-ROM", "Audio Mode", "CDDA", {255, 255, 255}, 0, 0},
        {"mixed CD", 0x08, 1, 0x0E,
         {{1, 1, true, 0x01, 0, 600}, {2, 1, false, 0x0F, 600, 900}, {3, 1, false, 0x0F, 1500, 900}},
         1, 3, 1, 3, "CD-DA/CD-ROM", "Mode 1", "CDFS", {1, 15, 15}, 2, 3},
        {"open CD-R session", 0x09, 1, 0x05,
         {{1, 1, true, 0x01, 0, 300}, {2, 1, true, 0x01, 300, 100000, true, true, 0, 500}},
         1, 2, 1, 2, "CD-DA/CD-ROM", "Mode 1", "CDFS", {1, 1}, 0, 0},
        {"DVD-R", 0x11, 1, 0x0E, {{1, 1, true, 0x0F, 0, 2000}},
         2, 2, 1, 1, "DVD", "DVD Mode", "CDFS", {1}, 0, 0},
        {"BD-RE", 0x43, 1, 0x0E, {{1, 1, true, 0x01, 0, 2000}},
         3, 2, 1, 1, "BD", "BD Mode", "CDFS", {1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedOpticalDevice d;
        LoadDisc(d, c.profile, c.sessions, c.tracks, c.statusByte);
        if (c.statusByte == 0x05)
            d.statuses[Key::Key(0x43, 1)] = OpticalDevice::kCheckCondition;   // no complete session yet
        Registered r;
        Register(d, &r);
        ASSERT_NE(r.drive, nullptr);
        const OpticalDeviceRecord& drive = *r.drive;
        EXPECT_EQ(drive.nBlank, 0);
        EXPECT_EQ(drive.nMediaPresent, 1);
        // The vendor field of an INQUIRY reply is eight characters padded with spaces, and the
        // record keeps the padding.
        EXPECT_EQ(Text(drive.Manufacturer), "ACME    ");
        EXPECT_EQ(drive.disc.bMediaClass, c.mediaClass);
        EXPECT_EQ(drive.disc.bContentKind, c.contentKind);
        EXPECT_EQ(drive.bSessionCount, c.sessionCount);
        EXPECT_EQ(drive.bTrackCount, c.trackCount);
        EXPECT_EQ(Text(drive.MediaType), c.medium);
        EXPECT_EQ(Text(drive.DiscType), c.modeText);
        // Ends the test before sessions[0] is touched if the count is wrong.
        ASSERT_EQ(drive.disc.sessions.size(), 1u);
        const DiscSessionRecord& s = drive.disc.sessions[0];
        EXPECT_EQ(Text(s.FileSystem), c.fileSystem);
        std::vector<quint8> modes;
        for (const DiscTrackRecord& t : s.tracks)
            modes.push_back(t.bSectorMode);
        EXPECT_EQ(modes, c.sessionTrackModes);
        EXPECT_EQ(s.bFirstAudio, c.firstAudio);
        EXPECT_EQ(s.bLastAudio, c.lastAudio);
        EXPECT_EQ(s.dwStart, 0u);
        // The length is one more than the end, since the session starts at 0: an end of 3000 goes
        // with a length of 3001.
        EXPECT_EQ(s.dwLength, s.dwEnd + 1);
        ASSERT_NE(drive.pDiscInfo, nullptr);
        EXPECT_EQ(Text(drive.pDiscInfo->FileSystemName), c.fileSystem);
    }
}

TEST(OpticalDriveInfo, AudioSessionAndOpenTrackDetails)
{
    CannedOpticalDevice audio;
    LoadDisc(audio, 0x08, 1, {{1, 1, false, 0x0F, 0, 1000}, {2, 1, false, 0x0F, 1000, 2000}});
    Registered a;
    Register(audio, &a);
    const DiscSessionRecord& s = a.drive->disc.sessions.at(0);
    EXPECT_EQ(Text(s.Label), "Audio CD");
    // The mode from the drive's track reply, 0x0F, is kept here, although the session's track list
    // marks the tracks of such a disc with 255.
    EXPECT_EQ(s.bFirstTrackMode, 15);
    EXPECT_EQ(s.dwEnd, 3000u);
    EXPECT_EQ(s.dwLength, 3001u);
    EXPECT_EQ(s.tracks.size(), 2u);
    // Sized in raw audio sectors of 2,352 bytes: (1000 + 2000) * 2352 = 7,056,000.
    EXPECT_EQ(a.drive->qwDiscSize, 3000u * 2352);

    // The last track of an incomplete disc is open and cut to what was
    // recorded; a track whose next writable address is 0 is not readable.
    CannedOpticalDevice open;
    LoadDisc(open, 0x09, 1,
             {{1, 1, true, 0x01, 0, 300, true, false, 0, 0}, {2, 1, true, 0x01, 300, 100000, false, true, 0, 500}},
             0x05);
    // Track 2 starts at sector 300, past the forty sectors LoadDisc provides, so the medium is
    // enlarged to 400 sectors.
    open.media.assign(400 * 2048, 0);
    Registered o;
    Register(open, &o);
    const std::vector<TrackInfoRecord>& toc = o.drive->disc.tocTracks;
    ASSERT_EQ(toc.size(), 2u);
    EXPECT_EQ(toc[0].bTrackState, 3);
    EXPECT_EQ(toc[1].bTrackState, 1);
    // The drive claims 100000 sectors for the open track, but its next writable address is 500 and
    // it starts at 300, so 500 - 300 = 200 are left.
    EXPECT_EQ(toc[1].dwSize, 200u);
    const DiscSessionRecord& os = o.drive->disc.sessions.at(0);
    EXPECT_EQ(os.tracks.at(0).bReadable, 0);
    EXPECT_EQ(os.tracks.at(1).bReadable, 1);
    EXPECT_EQ(os.dwBase, 300u);   // the last readable track
    EXPECT_EQ(os.bTrackState, 1);
}

TEST(OpticalDriveInfo, SessionsAreNumberedWithoutGaps)
{
    CannedOpticalDevice d;
    // The second track reports session 5 although the disc has two sessions; the record must
    // number it 2.
    LoadDisc(d, 0x1B, 2, {{1, 1, true, 0x01, 0, 500}, {2, 5, true, 0x01, 600, 500}});
    Registered r;
    Register(d, &r);
    ASSERT_EQ(r.drive->disc.sessions.size(), 2u);
    EXPECT_EQ(r.drive->disc.tocTracks.at(1).bSession, 2);
    EXPECT_EQ(r.drive->disc.sessions[1].dwStart, 600u);
    EXPECT_EQ(r.drive->disc.sessions[1].tracks.size(), 1u);
}

TEST(OpticalDriveInfo, ProfileNames)
{
    // The last case has a bit set above the low byte: 0x0108 is named like 0x08. 0x40 has no name
    // of its own and gives "InValid".
    const struct {
        int profile;
        const char* name;
    } cases[] = {{0x08, "CD-ROM"}, {0x0A, "CD-RW"}, {0x10, "DVD-ROM"}, {0x12, "DVD-RAM"}, {0x13, "DVD-RW"},
                 {0x14, "DVD-RW"}, {0x15, "DVD-R/DL Sequential"}, {0x16, "DVD-R/DL Layer Jump"},
                 {0x1A, "DVD+RW"}, {0x1B, "DVD+R"}, {0x2B, "DVD+R/DL"}, {0x41, "BD-R"}, {0x43, "BD-RE"},
                 {0x40, "InValid"}, {0x0108, "CD-ROM"}};
    for (const auto& c : cases)
        EXPECT_EQ(Text(ProfileName(c.profile)), c.name) << c.profile;

    CannedOpticalDevice d;
    LoadDisc(d, 0x40, 1, {{1, 1, true, 0x01, 0, 500}});
    Registered r;
    Register(d, &r);
    EXPECT_EQ(r.drive->disc.bMediaClass, 0);
}

// The command blocks as MMC lays them out; sized replies are asked for twice,
// first for their length, then whole.
TEST(OpticalDriveInfo, CommandBlocks)
{
    CannedOpticalDevice d;
    // Only the commands that are asked twice need a reply here, because the length in the first
    // answer decides how much the second request asks for.
    d.replies[Key::Key(0x51)] = mmc::DiscInformation(0x0E, 1, 2);
    d.replies[Key::Key(0x43, 1)] = mmc::TocSessions(1, 1);
    d.replies[Key::Key(0x52, 2)] = mmc::TrackInformation({2, 1, true, 1, 0, 10});
    // Twenty raw sectors, so that sector 16, read below, lies inside the medium.
    d.rawMedia.assign(20 * 2352, 0);
    std::vector<quint8> reply;
    ReadDiscInformation(d, &reply);
    ReadToc(d, 1, true, &reply);
    ReadTrackInformation(d, 2, &reply);
    quint8 inquiry[36];
    Inquiry(d, inquiry);
    CurrentProfile(d);
    std::vector<quint8> raw(2352);
    ReadCdSectors(d, 16, 1, raw.data(), raw.size());
    using Block = std::vector<quint8>;
    // The order is the order of the calls above. Bytes 7 and 8 of the ten-byte blocks hold the
    // reply size, high byte first: 4 bytes to learn the length, then 0x22 = 34 for the disc, 0x0C
    // = 12 for the table of contents and 0x24 = 36 for the track. The last block reads one sector
    // at address 16.
    const std::vector<Block> expected = {
        {0x51, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0},
        {0x51, 0, 0, 0, 0, 0, 0, 0x00, 0x22, 0},
        {0x43, 0x02, 0x01, 0, 0, 0, 0, 0x00, 0x04, 0},
        {0x43, 0x02, 0x01, 0, 0, 0, 0, 0x00, 0x0C, 0},
        {0x52, 0x01, 0, 0, 0, 2, 0, 0x00, 0x04, 0},
        {0x52, 0x01, 0, 0, 0, 2, 0, 0x00, 0x24, 0},
        {0x12, 0, 0, 0, 36, 0},
        {0x46, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0},
        {0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0xF8, 0, 0},
    };
    EXPECT_EQ(d.sent, expected);
}
