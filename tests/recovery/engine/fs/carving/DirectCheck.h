#pragma once
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QString>

#include <atomic>

// A validator called straight at a sector of an image file of 512-byte sectors.
struct DirectCheck {
    explicit DirectCheck(const QString& path) : reader(512), raw(reader, stop) { reader.Open(path); }
    WindowReader reader;
    std::atomic<quint8> stop{0};
    RawFileSys raw;
    tagNTDIR entry;
    quint8 skip = 0;
};
