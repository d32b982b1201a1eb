#pragma once
#include <QString>
#include <QtGlobal>

// One 1,024-byte NTFS FILE record, read wherever one is met: on an NTFS
// volume and in the sectors other file systems' deep scans and the
// lost-volume search find.

constexpr int kNtfsRecordBytes = 1024;     // one MFT record, two sectors

#pragma pack(push, 1)
// Where a FILE record's data or folder index lies.
struct AttrLocator {
    quint16 wOffset;        // run list; resident $DATA attribute; first entry of a resident index root
    quint8 bResident;
    quint8 bKind;           // 0x20 file data, 0x10 folder index (or only an attribute list)
    quint16 wIndexEntry;    // first index-root entry of a folder with an index allocation, or 0
    quint8 bCompression;    // 0 plain, 1 compressed, 2 encrypted
};
#pragma pack(pop)
static_assert(sizeof(AttrLocator) == 7, "attribute locator");

// Each operation checks the record and applies its update-sequence fix-up
// first (in place); a record that is not "FILE*" or "FILE0", or whose sector
// ends do not carry its update sequence number (a torn write), fails. No
// field is read beyond the record's 1,024 bytes.
class NtfsFileRecord
{
public:
    static bool CheckRecord(unsigned char* record);
    static void GetRecordTimes(unsigned char* record, quint32* creationHigh, quint32* creationLow,
                               quint32* modificationHigh, quint32* modificationLow);
    static void GetParentRecordNumber(unsigned char* record, quint32* parent);
    static QString GetFileName(unsigned char* record);       // empty when none
    static QString GetShortFileName(unsigned char* record);  // empty when none
    // The $DATA attribute (dataToo) or else the folder index; hasAttrList,
    // when given, says whether the record carries an attribute list.
    static bool FindAttribute(unsigned char* record, AttrLocator* locator, bool dataToo, bool* hasAttrList = nullptr);
    static quint32 GetFirstRunCluster(unsigned char* record, AttrLocator* locator, quint32* firstCluster);
    static quint32 NameLength(const char16_t* text);   // at most 255
    static quint32 PathLength(const char16_t* text);   // at most 260
};
