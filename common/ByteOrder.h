#pragma once
#include <QtGlobal>

// HFS, HFS Plus and the Apple partition map store big-endian fields; MBR, GPT,
// FAT, exFAT and NTFS store little-endian ones.

// 1 when the host is big-endian; settled by GetVol::GetSystemInfo.
extern quint8 ProgramRunningOnPowerPc;

// Read a field in the reverse of the host's byte order (a big-endian read here).
quint32 GetDword(const void* p);            // 0 for null
quint16 GetWord(const void* p);             // 0 for null
quint64 GetLargeInteger(const void* p);

// Read a field whose order is given: order 1 big-endian, anything else little-endian.
quint64 GetLargeInteger(const void* p, quint8 order);
int GetWordValue(const void* p, quint8 order);

// The little-endian relative-sector field at byte 8 of a 16-byte MBR entry.
quint32 ReturnRelativeSector(const void* entry);

// Swaps both bytes of every 16-bit unit of a UTF-16 text in place.
void GetUnicodeStringForPowerPC(void* text, quint32 lengthBytes);

// Explicit-order reads of a field at a byte position.
quint16 ReadBE16(const void* p);
quint32 ReadBE32(const void* p);
quint64 ReadBE64(const void* p);
quint16 ReadLE16(const void* p);
quint32 ReadLE32(const void* p);
quint64 ReadLE64(const void* p);
