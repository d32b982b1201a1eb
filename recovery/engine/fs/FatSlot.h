#pragma once
#include <QString>

#include <vector>

// The 32-byte slot of a FAT directory, read wherever one is met: on a FAT
// volume and in the FAT directory clusters other file systems' scans find.
namespace FatSlot {

// The 8.3 name, with the lower-case flags of byte 12 applied.
QString ShortName(const unsigned char* slot);
// Appends the 13 UTF-16 units of a long-name slot.
void LongNameUnits(const unsigned char* slot, std::vector<char16_t>* units);
// An unused slot (all zeros), or an entry a FAT system could have written.
bool IsPlausibleSlot(const unsigned char* slot);
// Every 32-byte slot of the sector is plausible.
bool IsSlotSector(const unsigned char* sector, quint32 bytes);

} // namespace FatSlot
