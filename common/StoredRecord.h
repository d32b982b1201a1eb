#pragma once
#include <QByteArray>

#include <cstring>

// Packed records that are stored byte for byte (scan files, "HeaderFile.cfg")
// keep 4-byte slots where the stored layout once held pointers. In memory the
// links live beside the payload, so the slots stay zero when written, and
// whatever a file holds there is cleared when read.

template <class Stored> QByteArray StoredBytes(const Stored& rec)
{
    Stored copy;
    std::memcpy(static_cast<void*>(&copy), &rec, sizeof(Stored));
    copy.ClearPointerSlots();
    return QByteArray(reinterpret_cast<const char*>(&copy), sizeof(Stored));
}

// False, and rec unchanged, when fewer than sizeof(Stored) bytes are given.
template <class Stored> bool LoadStoredBytes(const char* data, qint64 size, Stored* rec)
{
    if (!data || size < static_cast<qint64>(sizeof(Stored)))
        return false;
    std::memcpy(static_cast<void*>(rec), data, sizeof(Stored));
    rec->ClearPointerSlots();
    return true;
}
