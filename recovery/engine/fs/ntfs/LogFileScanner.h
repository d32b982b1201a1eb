#pragma once
#include "recovery/engine/fs/ntfs/NtfsRecords.h"

#include <QByteArray>
#include <QMultiHash>
#include <QtGlobal>

#include <vector>

class NTFileSys;

// Searches a volume's $LogFile for the records that last changed the run list
// and the sizes of files whose FILE record lost them, and gives those files a
// size and a run table back. Built on the caller's stack for one search.
//
// The log is read as one circular sequence of 4,096-byte record pages over
// the $LogFile's extents; its first four pages (the restart area and the two
// pages after it) are never record pages.
class LogFileScanner
{
public:
    // One piece of undo or redo data kept from a matching log record.
    struct KeptItem {
        quint64 llLsn = 0;
        quint32 dwRecord = 0;
        quint32 dwClientLength = 0;
        quint16 wAttrOffset = 0;
        quint16 wBlockOffset = 0;
        QByteArray data;
    };

    // What the search settles for one target.
    struct Result {
        quint32 dwRecord = 0;
        quint64 llClusters = 0;
        quint64 llSize = 0;
        QByteArray pairs;           // the chosen mapping pairs
        quint8 bCompression = 0;
    };

    explicit LogFileScanner(const NTFileSys& fs);

    // Takes one target per queued file; none when the $LogFile is not known.
    void Init(const std::vector<UnsizedFileNode>& unsized);
    quint32 CountTargets() const { return quint32(m_targets.size()); }
    // Settles the page where the record walk starts; false when the log has no
    // usable record page.
    bool FindLogStart();
    bool WalkRecords();
    void ComputeResults();
    // Gives each queued file of a result its size and run table.
    void WriteBack(std::vector<UnsizedFileNode>* unsized) const;

    const std::vector<KeptItem>& UndoPairs() const { return m_undoPairs; }
    const std::vector<KeptItem>& RedoPairs() const { return m_redoPairs; }
    const std::vector<KeptItem>& Sizes() const { return m_sizes; }
    const std::vector<Result>& Results() const { return m_results; }
    quint64 WalkStartPage() const { return m_walkStart; }

    static constexpr quint32 kPageBytes = 4096;
    static constexpr quint32 kFirstRecordPage = 4;

private:
    struct Candidate {
        quint32 dwRecord = 0;
        quint64 llClusters = 0;
        QByteArray pairs;
    };

    bool LoadPage(quint64 page);
    bool ProbeNextPage(quint64 page);
    bool FindStartFrom(quint64 page, quint64* start, quint64* searched);
    quint64 NextPage(quint64 page) const;
    void Examine(const unsigned char* record, quint32 size);
    void Keep(std::vector<KeptItem>* list, const unsigned char* record, quint32 recordNumber, quint16 attrOffset,
              const unsigned char* data, quint32 bytes) const;
    quint64 DecodedClusters(const QByteArray& pairs) const;
    bool SizesFor(quint32 record, quint64 allocation, quint64* fileSize) const;
    void MatchRunLists(const std::vector<KeptItem>& items);
    void SettleGroup(const std::vector<const KeptItem*>& group);
    void TakeSizedCandidates();

    const NTFileSys& m_fs;
    std::vector<quint64> m_pageSectors;     // volume-relative sector of each log page
    std::vector<UnsizedFileNode> m_targets;
    QMultiHash<quint32, size_t> m_targetsByCluster;
    unsigned char m_page[kPageBytes] = {};
    quint64 m_loadedPage = ~quint64(0);
    bool m_loadedIsRecordPage = false;
    quint64 m_walkStart = 0;
    quint64 m_searchedPages = 0;
    quint64 m_clusterBytes = 0;
    std::vector<KeptItem> m_undoPairs;
    std::vector<KeptItem> m_redoPairs;
    std::vector<KeptItem> m_sizes;
    std::vector<Candidate> m_candidates;
    std::vector<Result> m_results;
};
