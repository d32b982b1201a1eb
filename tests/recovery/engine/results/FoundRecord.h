#pragma once
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QString>

#include <vector>

// Packed fields are compared as copies: a reference to one would be misaligned.
template <typename T>
T Value(T value)
{
    return value;
}

// A file (attributes 0x20) or folder (0x10) record as a scanner hands it over.
inline tagNTDIR Record(quint32 id, quint32 parent, bool folder, quint8 fileSystem, quint64 size = 0,
                       quint8 flags = 0)
{
    tagNTDIR r{};
    r.dwId = id;
    r.dwParentId = parent;
    r.bAttributes = folder ? 0x10 : 0x20;
    r.bFileSystemCode = fileSystem;
    r.llSize = size;
    r.bFlags = flags;
    return r;
}

// Counted as the scanners count a record before they hand it over.
inline void CountAsFound(const tagNTDIR& record)
{
    GlobalApp& app = App();
    app.dwScanCountC += 1;
    if (record.bAttributes & 0x10) {
        app.dwScanCountB += 1;
    } else {
        app.dwFileCount += 1;
        app.qwFoundSize += record.llSize;
    }
}

// The name buffer the add operations take: 256 units, zero-terminated.
inline std::vector<char16_t> Name(const QString& text)
{
    std::vector<char16_t> buffer(256, 0);
    for (qsizetype i = 0; i < text.size() && i < 256; ++i)
        buffer[size_t(i)] = text.at(i).unicode();
    return buffer;
}
