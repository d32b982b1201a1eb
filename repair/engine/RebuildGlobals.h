#pragma once
#include "common/HfsHeaders.h"

#include <QList>
#include <QString>

#include <atomic>
#include <vector>

// One extent of a special file, in allocation blocks.
struct ExtentInfo {
    quint32 startBlock = 0;
    quint32 blockCount = 0;
};
using ExtentInfoList = std::vector<ExtentInfo>;

inline bool IsPowerOfTwoIn(quint32 value, quint32 low, quint32 high)
{
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

// Flags the repair page and the rebuild thread share.
extern std::atomic<bool> bStopFlag;        // a stop was asked for; every loop of a pass polls it
extern std::atomic<bool> bProcessStarted;  // set by a pass, cleared by the page
extern std::atomic<bool> bNotRepairable;   // this pass's volume has no catalog extent
extern std::atomic<bool> bJournaledVolume; // the header search reached its journal step

// What the last pass found. Other threads read them only after the pass has ended.
extern HFSPlusVolumeHeader vib;            // host order, fork sizes as allocated
extern ExtentInfoList First_Allocation_Extents;
extern ExtentInfoList First_ExtentFile_extent;
extern ExtentInfoList First_Catalog_extent;
extern ExtentInfoList m_pFirstAttribute_extent;
extern quint32 m_dwCatalogFileNodeSize;    // 0 while unknown
extern QList<QString> m_strListTempFilePath; // work files the engine wrote
