#include "recovery/engine/settings/SmallDiskSizes.h"

int SmallDiskSizeIndex(const QString& text)
{
    for (size_t i = 0; i < kSmallDiskSizes.size(); ++i) {
        if (text == QLatin1String(kSmallDiskSizes[i].text))
            return static_cast<int>(i);
    }
    return -1;
}

quint64 SmallDiskSectors(const QString& text)
{
    const int index = SmallDiskSizeIndex(text);
    return index < 0 ? 0 : kSmallDiskSizes[index].sectors;
}
