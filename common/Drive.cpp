#include "common/Drive.h"

#include <algorithm>
#include <cstring>

quint32 SetUtf16Field(unsigned char* field, size_t fieldBytes, const QString& text)
{
    const size_t bytes = std::min(fieldBytes / 2, static_cast<size_t>(text.size())) * 2;
    std::memset(field, 0, fieldBytes);
    std::memcpy(field, text.utf16(), bytes);
    return static_cast<quint32>(bytes);
}

QString GetUtf16Field(const unsigned char* field, size_t fieldBytes, quint32 lengthBytes)
{
    const size_t units = std::min<size_t>(lengthBytes, fieldBytes) / 2;
    QString s(static_cast<qsizetype>(units), Qt::Uninitialized);
    std::memcpy(s.data(), field, units * 2);
    return s;
}

void SetTextField(char* field, size_t fieldBytes, size_t maxChars, const QByteArray& text)
{
    std::memset(field, 0, fieldBytes);
    std::memcpy(field, text.constData(),
                std::min({static_cast<size_t>(text.size()), maxChars, fieldBytes}));
}

QByteArray GetTextField(const char* field, size_t fieldBytes)
{
    const void* end = std::memchr(field, 0, fieldBytes);
    const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : fieldBytes;
    return QByteArray(field, static_cast<qsizetype>(n));
}

void SetHfsStart(Drive* drive, quint64 sector)
{
    drive->llHfsStart = sector;
    drive->dwHfsStart = static_cast<quint32>(sector);
}

quint64 HfsStartSector(const Drive& drive)
{
    return static_cast<quint32>(drive.llHfsStart) == drive.dwHfsStart ? drive.llHfsStart : drive.dwHfsStart;
}
