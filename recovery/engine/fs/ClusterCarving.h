#pragma once
#include "recovery/engine/fs/CarvedLocation.h"
#include "recovery/engine/fs/carving/CarveResult.h"

#include <QString>

#include <functional>
#include <vector>

class SignatureTable;
struct ScanRequest;
struct tagNTDIR;

// A file recognised by its signature in a free cluster, kept until the
// "Raw Data" tree lists it.
struct CarvedFileRecord {
    QString extension;          // at most 15 units
    CarveResult found;
    quint64 location;           // first cluster
};

// The clusters after a find that a user-defined type may run over: up to
// last (not included), passing over those in use (used null: none is), each
// judged by its first sector.
struct FollowingClusters {
    quint64 last = 0;
    quint64 clusterBytes = 0;
    quint32 sectorSize = 512;
    std::function<bool(quint64 cluster)> used;
    std::function<bool(quint64 cluster, unsigned char* sector)> readFirstSector;
};

// Made-up ids count down and never meet the ids counted up from 2.
quint32 TakeMadeUpId();

// The finds of a deep walk over clusters (FAT, and APFS read as one-sector
// clusters), kept until they are listed under "Raw Data/<type>".
class ClusterCarving
{
public:
    // Keeps the file found at the cluster; returns the clusters the walk moves
    // on (1: the next cluster). A user-defined type the dispatch left
    // unmeasured runs over the following free clusters until the next one that
    // starts with a selected signature, or until it reaches its average size.
    quint64 Keep(quint64 cluster, CarveResult&& found, const FollowingClusters& after, const SignatureTable& table,
                 const ScanRequest& request);
    // Lists the kept finds through list (the scanner's listing) in a folder
    // per type (a numbered one once it is full), each placed by at; then
    // forgets them. A stopped scan lists what it found too.
    void ListRawData(const CarvedLocation& at, const std::function<void(tagNTDIR*, char16_t*)>& list);
    void Clear() { m_Files.clear(); }

private:
    std::vector<CarvedFileRecord> m_Files;
};
