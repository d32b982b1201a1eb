/*
 * Turns fields of the two volume headers between disk and host byte order in place. ConvertMDB and
 * ConvertVib list the fields to turn, the macros take offset and width from the struct, and SwapAt
 * rewrites the bytes, with SwapFork and SwapExtents serving the nested parts. Nothing records
 * which order a header is in, so the caller must keep track.
 */
#include "common/HfsHeaders.h"

#include "common/ByteOrder.h"

#include <cstring>
#include <type_traits>

namespace {

// Packed fields are rewritten through their bytes: no reference or pointer to a
// misaligned member is ever formed.
void SwapAt(unsigned char* p, size_t size)
{
    // Any size other than 2 or 4 is taken as 8, so a field of another width would have its
    // neighbours overwritten.
    if (size == 2) {
        const quint16 v = GetWord(p);
        std::memcpy(p, &v, 2);
    } else if (size == 4) {
        const quint32 v = GetDword(p);
        std::memcpy(p, &v, 4);
    } else {
        const quint64 v = GetLargeInteger(p);
        std::memcpy(p, &v, 8);
    }
}

// Each extent descriptor is two equal halves (start block, block count).
void SwapExtents(unsigned char* p, size_t count, size_t halfSize)
{
    // An HFS record of 3 extents with 2-byte halves makes 6 swaps over 12 bytes; a fork's 8
    // extents with 4-byte halves make 16 over 64.
    for (size_t i = 0; i < 2 * count; ++i)
        SwapAt(p + i * halfSize, halfSize);
}

// The width comes from the field's declared type, so SWAP suits single integers; extent arrays go
// through AT and SwapExtents.
#define SWAP(rec, field)                                                                           \
    SwapAt(reinterpret_cast<unsigned char*>(rec) + offsetof(std::remove_pointer_t<decltype(rec)>, field), \
           sizeof(rec->field))
#define AT(rec, field)                                                                             \
    (reinterpret_cast<unsigned char*>(rec) + offsetof(std::remove_pointer_t<decltype(rec)>, field))

void SwapFork(unsigned char* fork)
{
    SwapAt(fork + offsetof(HFSPlusForkData, logicalSize), 8);
    SwapAt(fork + offsetof(HFSPlusForkData, clumpSize), 4);
    SwapAt(fork + offsetof(HFSPlusForkData, totalBlocks), 4);
    SwapExtents(fork + offsetof(HFSPlusForkData, extents), 8, 4);
}

} // namespace

void ConvertMDB(HFSMasterDirectoryBlock* m)
{
    SWAP(m, drCrDate);
    SWAP(m, drLsMod);
    SWAP(m, drAtrb);
    SWAP(m, drNmFls);
    SWAP(m, drVBMSt);
    SWAP(m, drAllocPtr);
    SWAP(m, drNmAlBlks);
    SWAP(m, drAlBlkSiz);
    SWAP(m, drClpSiz);
    SWAP(m, drAlBlSt);
    SWAP(m, drNxtCNID);
    SWAP(m, drFreeBks);
    SWAP(m, drVolBkUp);
    SWAP(m, drVSeqNum);
    SWAP(m, drWrCnt);
    SWAP(m, drXTClpSiz);
    SWAP(m, drCTClpSiz);
    SWAP(m, drNmRtDirs);
    SWAP(m, drFilCnt);
    SWAP(m, drDirCnt);
    // Turned here although drSigWord is not, so after the call the two signatures can stand in
    // different byte orders.
    SWAP(m, drEmbedSigWord);
    SwapExtents(AT(m, drEmbedExtent), 1, 2);
    SWAP(m, drXTFlSize);
    SwapExtents(AT(m, drXTExtRec), 3, 2);
    SWAP(m, drCTFlSize);
    SwapExtents(AT(m, drCTExtRec), 3, 2);
}

void ConvertVib(HFSPlusVolumeHeader* v)
{
    SWAP(v, attributes);
    SWAP(v, lastMountedVersion);
    SWAP(v, journalInfoBlock);
    SWAP(v, createDate);
    SWAP(v, modifyDate);
    SWAP(v, backupDate);
    SWAP(v, checkedDate);
    SWAP(v, fileCount);
    SWAP(v, folderCount);
    SWAP(v, blockSize);
    SWAP(v, totalBlocks);
    SWAP(v, freeBlocks);
    SWAP(v, nextAllocation);
    SWAP(v, rsrcClumpSize);
    SWAP(v, dataClumpSize);
    SWAP(v, nextCatalogID);
    SWAP(v, writeCount);
    SWAP(v, encodingsBitmap);
    // Five forks of 80 bytes fill the header from byte 112 to its end at 512.
    SwapFork(AT(v, allocationFile));
    SwapFork(AT(v, extentsFile));
    SwapFork(AT(v, catalogFile));
    SwapFork(AT(v, attributesFile));
    SwapFork(AT(v, startupFile));
}
