#pragma once
#include <QtGlobal>

#include <cstddef>

// The HFS master directory block and the HFS Plus volume header, both at byte
// 1024 of a volume, as the published formats lay them out (big-endian on disk).
#pragma pack(push, 1)

struct HFSExtentDescriptor {
    quint16 startBlock;
    quint16 blockCount;
};

struct HFSMasterDirectoryBlock {
    quint16 drSigWord;          // "BD"
    quint32 drCrDate;
    quint32 drLsMod;
    quint16 drAtrb;
    quint16 drNmFls;
    quint16 drVBMSt;
    quint16 drAllocPtr;
    quint16 drNmAlBlks;
    quint32 drAlBlkSiz;
    quint32 drClpSiz;
    quint16 drAlBlSt;
    quint32 drNxtCNID;
    quint16 drFreeBks;
    quint8 drVN[28];            // Pascal string
    quint32 drVolBkUp;
    quint16 drVSeqNum;
    quint32 drWrCnt;
    quint32 drXTClpSiz;
    quint32 drCTClpSiz;
    quint16 drNmRtDirs;
    quint32 drFilCnt;
    quint32 drDirCnt;
    quint32 drFndrInfo[8];
    quint16 drEmbedSigWord;     // "H+" when an HFS Plus volume is wrapped
    HFSExtentDescriptor drEmbedExtent;
    quint32 drXTFlSize;
    HFSExtentDescriptor drXTExtRec[3];
    quint32 drCTFlSize;
    HFSExtentDescriptor drCTExtRec[3];
};

struct HFSPlusExtentDescriptor {
    quint32 startBlock;
    quint32 blockCount;
};

struct HFSPlusForkData {
    quint64 logicalSize;
    quint32 clumpSize;
    quint32 totalBlocks;
    HFSPlusExtentDescriptor extents[8];
};

struct HFSPlusVolumeHeader {
    quint16 signature;          // "H+" or "HX"
    quint16 version;
    quint32 attributes;
    quint32 lastMountedVersion;
    quint32 journalInfoBlock;
    quint32 createDate;
    quint32 modifyDate;
    quint32 backupDate;
    quint32 checkedDate;
    quint32 fileCount;
    quint32 folderCount;
    quint32 blockSize;
    quint32 totalBlocks;
    quint32 freeBlocks;
    quint32 nextAllocation;
    quint32 rsrcClumpSize;
    quint32 dataClumpSize;
    quint32 nextCatalogID;
    quint32 writeCount;
    quint64 encodingsBitmap;
    quint32 finderInfo[8];
    HFSPlusForkData allocationFile;
    HFSPlusForkData extentsFile;
    HFSPlusForkData catalogFile;
    HFSPlusForkData attributesFile;
    HFSPlusForkData startupFile;
};

#pragma pack(pop)

static_assert(sizeof(HFSMasterDirectoryBlock) == 162, "HFS master directory block");
static_assert(offsetof(HFSMasterDirectoryBlock, drVolBkUp) == 64, "drVolBkUp");
static_assert(offsetof(HFSMasterDirectoryBlock, drEmbedSigWord) == 124, "drEmbedSigWord");
static_assert(offsetof(HFSMasterDirectoryBlock, drCTExtRec) == 150, "drCTExtRec");
static_assert(sizeof(HFSPlusForkData) == 80, "HFS Plus fork data");
static_assert(sizeof(HFSPlusVolumeHeader) == 512, "HFS Plus volume header");
static_assert(offsetof(HFSPlusVolumeHeader, allocationFile) == 112, "allocationFile");
static_assert(offsetof(HFSPlusVolumeHeader, catalogFile) == 272, "catalogFile");

// Swap the header's fields in place between disk and host order (signature,
// names and Finder information stay as they are). Applying one twice restores it.
void ConvertMDB(HFSMasterDirectoryBlock* mdb);
void ConvertVib(HFSPlusVolumeHeader* vh);
