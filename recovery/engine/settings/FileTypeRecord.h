#pragma once
#include <QtGlobal>

#include <cstddef>

// One file type of the deep scan: 328 bytes, one record of "HeaderFile.cfg".
// In the file the name and extension lengths, the signature offset and the
// average size are big-endian and the head flag little-endian; in memory all
// are in host order.
#pragma pack(push, 1)

struct StoredFileType {
    quint32 pNextSlot;              // stored pointer slots, always 0
    quint32 pPrevSlot;
    char Name[260];
    quint32 dwNameLength;
    char Extension[16];
    quint32 dwExtensionLength;
    quint32 dwSignatureOffset;
    quint8 bSignatureLength;
    quint8 Signature[15];
    quint8 bSelected;
    quint8 bReserved313;
    quint8 bTypeId;
    quint32 dwAverageSizeKB;
    quint8 bBuiltIn;
    quint8 bGroup;                  // 1 to 8
    quint32 dwHeadFlag;
    unsigned char reserved325[3];

    void ClearPointerSlots() { pNextSlot = pPrevSlot = 0; }
};

#pragma pack(pop)

static_assert(sizeof(StoredFileType) == 328, "FileTypeRecord size");
static_assert(offsetof(StoredFileType, dwNameLength) == 268, "name length");
static_assert(offsetof(StoredFileType, Extension) == 272, "extension");
static_assert(offsetof(StoredFileType, dwSignatureOffset) == 292, "signature offset");
static_assert(offsetof(StoredFileType, Signature) == 297, "signature");
static_assert(offsetof(StoredFileType, bSelected) == 312, "selected flag");
static_assert(offsetof(StoredFileType, dwAverageSizeKB) == 315, "average size");
static_assert(offsetof(StoredFileType, dwHeadFlag) == 321, "head flag");

struct FileTypeRecord : StoredFileType {
    FileTypeRecord* pNext = nullptr;
    FileTypeRecord* pPrev = nullptr;
};
