#pragma once
#include <QString>
#include <QtGlobal>

#include <vector>

class OpticalDevice;

// The MMC commands the optical code sends, built as command blocks.

// A command whose reply says its own length: asked first for 4 bytes, then,
// when that answered GOOD, for the length in its first two bytes plus 2
// (rounded up to even). Returns the status of the last command sent.
int SendSizedCommand(OpticalDevice& device, const quint8* cdb, int cdbLength, int lengthByte,
                     std::vector<quint8>* reply);

int ReadDiscInformation(OpticalDevice& device, std::vector<quint8>* reply);
int ReadToc(OpticalDevice& device, int format, bool msf, std::vector<quint8>* reply);
int ReadTrackInformation(OpticalDevice& device, quint32 track, std::vector<quint8>* reply);
int Inquiry(OpticalDevice& device, quint8 (&reply)[36]);
// The current profile of GET CONFIGURATION; -1 when the command failed.
int CurrentProfile(OpticalDevice& device);
// READ CD of whole 2,352-byte sectors (sync, headers, user data, EDC/ECC).
bool ReadCdSectors(OpticalDevice& device, quint32 lba, quint32 count, quint8* buffer, quint64 bufferBytes);

// "CD-ROM", "DVD+R/DL", ... for the low byte of a profile number; "InValid" else.
const char* ProfileName(int profile);
