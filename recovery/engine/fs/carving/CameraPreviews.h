#pragma once
#include "recovery/engine/results/tagNTDIR.h"

#include <vector>

// A JPEG preview that a camera-raw validator found inside a carved file.
struct CameraPreview {
    quint32 offset;         // from the carved file's first byte
    quint32 length;
    const char* prefix;     // "T1-" or "T2-": the saved preview's name is this + the file's name
};

// The previews of a carved entry in saving order: a pair counts only when both
// its offset and its length are nonzero (a validator that found no preview
// leaves the offset 0 and may set the length to the file's own).
inline std::vector<CameraPreview> CameraPreviewsOf(const StoredNTDIR& entry)
{
    std::vector<CameraPreview> previews;
    if (entry.dwImage1Offset != 0 && entry.dwImage1Length != 0)
        previews.push_back({entry.dwImage1Offset, entry.dwImage1Length, "T1-"});
    if (entry.dwImage2Offset != 0 && entry.dwImage2Length != 0)
        previews.push_back({entry.dwImage2Offset, entry.dwImage2Length, "T2-"});
    return previews;
}
