#pragma once
#include <QtGlobal>

// What the optical code learnt about a disc's file system; audio discs get fixed texts.
struct OpticalDiscInfo
{
    char FileSystemName[64] = {};
    char FallbackName[64] = {};    // the name of a disc without a volume name
};

// One optical drive with the disc it holds.
struct OpticalDeviceRecord
{
    OpticalDeviceRecord* pNext = nullptr;
    quint8 bDriveNumber = 0;       // from 0 in the order the drives were found
    quint8 bTrackCount = 0;
    quint8 bSessionCount = 0;
    quint8 bMediaState = 0;        // 0 empty, 1 open, 2 finalised, 3 other
    int nMediaPresent = 0;
    int nErasable = 0;
    int nBootable = 0;
    int nBlank = 0;
    char DriveName[128] = {};
    char Manufacturer[64] = {};
    char Model[64] = {};
    char FirmwareRevision[64] = {};
    char MediaType[64] = {};
    char DiscType[64] = {};
    quint64 qwDiscSize = 0;        // bytes
    char RawDevicePath[64] = {};   // "/dev/r" and the disc's BSD name
    OpticalDiscInfo* pDiscInfo = nullptr;
    char VolumeName[260] = {};

    ~OpticalDeviceRecord() { delete pDiscInfo; }
};

// The optical drives seen by one device load. Each load replaces the previous
// context (under the drive-list lock); the optical scanners fill it in.
struct OpticalDriveContext
{
    quint8 bDriveCount = 0;
    OpticalDeviceRecord* pFirstDrive = nullptr;
    OpticalDeviceRecord* pCurrentDrive = nullptr;
    OpticalDeviceRecord* pSelectedDrive = nullptr;

    OpticalDriveContext() = default;
    OpticalDriveContext(const OpticalDriveContext&) = delete;
    OpticalDriveContext& operator=(const OpticalDriveContext&) = delete;
    ~OpticalDriveContext()
    {
        while (OpticalDeviceRecord* drive = pFirstDrive) {
            pFirstDrive = drive->pNext;
            delete drive;
        }
    }
};
