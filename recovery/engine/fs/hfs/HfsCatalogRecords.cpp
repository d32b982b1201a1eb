#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>

namespace {

// Data slots start at byte 138 of the entry, resource slots at 234.
unsigned char* Slot(tagNTDIR* e, bool resource, int k)
{
    return e->reserved106 + (resource ? 128 : 32) + 12 * k;
}

const unsigned char* Slot(const tagNTDIR& e, bool resource, int k)
{
    return e.reserved106 + (resource ? 128 : 32) + 12 * k;
}

quint32 Word(const unsigned char* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

quint32 EntryExtentStart(const tagNTDIR& e, bool resource, int k)
{
    return Word(Slot(e, resource, k));
}

quint32 EntryExtentCount(const tagNTDIR& e, bool resource, int k)
{
    return Word(Slot(e, resource, k) + 4);
}

void SetEntryExtent(tagNTDIR* e, bool resource, int k, quint32 start, quint32 count)
{
    unsigned char* p = Slot(e, resource, k);
    std::memcpy(p, &start, 4);
    std::memcpy(p + 4, &count, 4);
}

quint64 EntrySizeField(const tagNTDIR& e)
{
    return quint64(Word(Slot(e, false, 1) + 8)) << 32 | Word(Slot(e, false, 0) + 8);
}

void SetEntrySizeField(tagNTDIR* e, quint64 bytes)
{
    const quint32 low = quint32(bytes), high = quint32(bytes >> 32);
    std::memcpy(Slot(e, false, 0) + 8, &low, 4);
    std::memcpy(Slot(e, false, 1) + 8, &high, 4);
}

quint32 EntryForkOwner(const tagNTDIR& e)
{
    const quint32 owner = Word(Slot(e, false, 2) + 8);
    return owner ? owner : e.dwId;
}

void SetEntryForkOwner(tagNTDIR* e, quint32 fileId)
{
    const quint32 owner = fileId == e->dwId ? 0 : fileId;
    std::memcpy(Slot(e, false, 2) + 8, &owner, 4);
}

quint32 HostRootId(int kind)
{
    return kind == 2 || kind == 3 ? 1 : kind == 4 ? 5 : 2;
}

char16_t* OwnedEntryName(const QString& name)
{
    char16_t* copy = new char16_t[size_t(name.size()) + 1]();
    std::memcpy(copy, name.utf16(), size_t(name.size()) * sizeof(char16_t));
    return copy;
}
