#pragma once
#include "recovery/app/GlobalApp.h"
#include "recovery/results/tagNTDIR.h"

#include <QString>

#include <vector>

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
