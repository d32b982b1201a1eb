#pragma once
#include <QtGlobal>

#include <vector>

class OpticalDevice;
struct DiscSessionRecord;
struct OpticalDeviceRecord;

// Reads single sectors of a disc as 2,352-byte raw images and recognises the
// volume structures at the start of a session: ISO 9660 descriptors, the UDF
// recognition sequence, anchor and primary descriptor, an El Torito boot
// record, an Apple partition map entry and HFS headers. What it finds goes into
// the drive record and the current session.
class DiscProbe
{
public:
    static constexpr int kRawSector = 2352;

    DiscProbe(OpticalDevice& device, OpticalDeviceRecord& drive) : m_device(device), m_drive(drive) {}

    // The session that recognition writes to.
    void SetSession(DiscSessionRecord* session);

    // With `mode` only reports the sector's mode through it; without, runs the
    // recognition. False when the sector could not be read.
    bool ProbeDiscSector(quint32 sector, quint8* mode = nullptr);

    // Looks at the 2,048 bytes of a session's base sector for an Apple
    // partition map entry and HFS or HFS+ headers.
    bool ProbeHfsSector(const quint8* userData);

    // The session's file-system text from what the probes found.
    static void ChooseFileSystemText(DiscSessionRecord& session);

private:
    bool ReadRawImage(quint32 sector, quint8* image);
    void ReportMode(const quint8* image, quint8* mode);
    void SetTexts(const quint8* image);
    void ChooseOffsets();
    void Recognise(quint32 sector, const quint8* image);
    void ProbeFollowed(quint32 sector);
    void TakeVolumeIdentifier(const quint8* field, int length);

    OpticalDevice& m_device;
    OpticalDeviceRecord& m_drive;
    DiscSessionRecord* m_session = nullptr;
    int m_userData = 0;            // start of the user data in the raw image (16 or 24)
    std::vector<quint32> m_probing;   // sectors under recognition, outermost first
};
