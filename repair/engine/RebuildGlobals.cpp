#include "repair/engine/RebuildGlobals.h"

std::atomic<bool> bStopFlag{false};
std::atomic<bool> bProcessStarted{false};
std::atomic<bool> bNotRepairable{false};
std::atomic<bool> bJournaledVolume{false};

HFSPlusVolumeHeader vib{};
ExtentInfoList First_Allocation_Extents;
ExtentInfoList First_ExtentFile_extent;
ExtentInfoList First_Catalog_extent;
ExtentInfoList m_pFirstAttribute_extent;
quint32 m_dwCatalogFileNodeSize = 0;
QList<QString> m_strListTempFilePath;
