#pragma once
#include <QtGlobal>

#include <cstddef>

class QTreeWidgetItem;

// One file or folder found by a scan: 330 bytes, stored byte for byte by scan
// files, integers in host order.
#pragma pack(push, 1)

struct StoredNTDIR {
    quint32 pNextSlot;              // stored pointer slots, always 0
    quint32 pPrevSlot;
    quint64 llSize;
    qint64 llLocation;
    quint64 llResourceForkSize;
    quint32 dwId;
    quint32 dwParentId;
    quint8 bCheckState;             // 1 unmarked, 2 marked, 3 partly marked
    quint32 dwFileTypeCode;
    quint8 bCheckStateFileList;
    quint8 bCheckStateFiltered;
    quint8 bFlags;                  // 0x01 deleted, 0x02 fragmented, 0x04 found by deep search
    quint32 dwImage1Offset;
    quint32 dwImage1Length;
    quint32 dwImage2Offset;
    quint32 dwImage2Length;
    quint32 dwModDate;
    quint32 dwCreateDate;
    quint32 dwModTime;
    quint32 dwCreateTime;
    quint64 llOrigin;
    quint8 bSectorsPerCluster;
    quint8 bAttributes;             // 0x10 folder
    quint8 bFlags2;
    quint8 bFileSystemCode;         // 1 FAT/APFS, 2 NTFS, 4 exFAT, 8 HFS
    quint8 DiscFsKind;
    quint8 bCameraModel;
    quint8 reserved94;
    quint8 bCountedIn;
    quint8 bSizeFromExtensionRecord;
    quint8 bPartlyRead;             // 1: a folder whose listing could not be read whole
    quint32 pNameSlot;
    quint32 pTreeItemSlot;
    unsigned char reserved106[224];

    void ClearPointerSlots() { pNextSlot = pPrevSlot = pNameSlot = pTreeItemSlot = 0; }
};

#pragma pack(pop)

static_assert(sizeof(StoredNTDIR) == 330, "tagNTDIR record size");
static_assert(offsetof(StoredNTDIR, dwId) == 32, "dwId");
static_assert(offsetof(StoredNTDIR, bCheckState) == 40, "bCheckState");
static_assert(offsetof(StoredNTDIR, dwFileTypeCode) == 41, "dwFileTypeCode");
static_assert(offsetof(StoredNTDIR, bFlags) == 47, "bFlags");
static_assert(offsetof(StoredNTDIR, dwModDate) == 64, "dwModDate");
static_assert(offsetof(StoredNTDIR, llOrigin) == 80, "llOrigin");
static_assert(offsetof(StoredNTDIR, bAttributes) == 89, "bAttributes");
static_assert(offsetof(StoredNTDIR, bCountedIn) == 95, "bCountedIn");
static_assert(offsetof(StoredNTDIR, pNameSlot) == 98, "pName");
static_assert(offsetof(StoredNTDIR, pTreeItemSlot) == 102, "pTreeItem");
static_assert(offsetof(StoredNTDIR, reserved106) == 106, "reserved tail");

// The entry as the result list holds it: the stored bytes plus the in-memory
// links, the owned name (UTF-16, zero-terminated) and the folder-tree item.
struct tagNTDIR : StoredNTDIR {
    tagNTDIR* pNext = nullptr;
    tagNTDIR* pPrev = nullptr;
    char16_t* pName = nullptr;
    QTreeWidgetItem* pTreeItem = nullptr;
};

inline bool IsFolder(const StoredNTDIR& entry)
{
    return entry.bAttributes & 0x10;
}
