#pragma once
#include <QString>

#include <array>

// The sizes up to which found partitions may be hidden: the stored text (never
// translated) and the size in 512-byte sectors.
struct SmallDiskSize {
    const char* text;
    quint64 sectors;
};

inline constexpr std::array<SmallDiskSize, 7> kSmallDiskSizes{{
    {"64 MB", 131072},
    {"128 MB", 262144},
    {"512 MB", 1048576},
    {"1 GB", 2097152},
    {"2 GB", 4194304},
    {"4 GB", 8388608},
    {"8 GB", 16777216},
}};

// The index of a stored size text, or -1 when it is none of them.
int SmallDiskSizeIndex(const QString& text);

// The threshold in sectors for a stored size text; 0 (nothing hidden) for an
// unknown text.
quint64 SmallDiskSectors(const QString& text);
