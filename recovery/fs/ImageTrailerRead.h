#pragma once
#include <QString>

// The sector count in the trailer at the end of an image file this program
// wrote. False when the file cannot be opened or is shorter than a trailer.
bool ReadImageSectorCount(const QString& imagePath, quint64* sectors);
