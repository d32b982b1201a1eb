#include "recovery/engine/fs/optical/IsoVolume.h"

#include "common/ByteOrder.h"

#include <QDateTime>

#include <cstring>

quint32 VolumeArea::SpaceSize() const
{
    return ReadLE32(descriptor.data() + 80);
}

quint16 VolumeArea::BlockSize() const
{
    return ReadLE16(descriptor.data() + 128);
}

quint32 VolumeArea::PathTableSize() const
{
    return ReadLE32(descriptor.data() + 132);
}

quint32 VolumeArea::PathTableL() const
{
    return ReadLE32(descriptor.data() + 140);
}

quint32 VolumeArea::PathTableM() const
{
    return ReadBE32(descriptor.data() + 148);
}

quint32 VolumeArea::RootExtent() const
{
    const quint32 le = ReadLE32(RootRecord() + 2);
    return le <= 15 ? ReadBE32(RootRecord() + 6) : le;
}

quint32 VolumeArea::RootLength() const
{
    const quint32 le = ReadLE32(RootRecord() + 10);
    return le == 0 ? ReadBE32(RootRecord() + 14) : le;
}

bool VolumeArea::HasVolumeData() const
{
    return PathTableSize() || SpaceSize() || BlockSize() || RootRecord()[0];
}

QString VolumeArea::Label() const
{
    const quint8* id = descriptor.data() + 40;
    QString label = Type() == 2 ? Ucs2Text(id, 32)
                                : QString::fromLatin1(reinterpret_cast<const char*>(id), int(qstrnlen(reinterpret_cast<const char*>(id), 32)));
    while (!label.isEmpty() && (label.back() == QLatin1Char(' ') || label.back().unicode() == 0))
        label.chop(1);
    return label;
}

void VolumeArea::Fill(const quint8* sector)
{
    std::memcpy(descriptor.data(), sector, descriptor.size());
    pathTable.clear();
}

void VolumeArea::Clear()
{
    descriptor.fill(0);
    pathTable.clear();
}

quint64 BootImageSize(quint8 mediaType)
{
    static const quint64 kSizes[] = {2048, 1228800, 1474560, 2949120, 2048000};
    return mediaType < 5 ? kSizes[mediaType] : 0;
}

QString Ucs2Text(const quint8* bytes, quint32 length)
{
    QString text;
    for (quint32 i = 0; i + 1 < length; i += 2)
        text.append(QChar(char16_t(ReadBE16(bytes + i))));
    return text;
}

QString CleanIsoName(QString name)
{
    const int n = name.size();
    if (n >= 2 && name[n - 2] == QLatin1Char(';'))
        name.chop(2);
    if (!name.isEmpty() && name.back().unicode() < 32)
        name.chop(1);
    return name;
}

void IsoRecordingDate(const quint8* date, quint32* ddmmyyyy, quint32* hhmmss)
{
    *ddmmyyyy = 0;
    *hhmmss = 0;
    const QDate day(1900 + date[0], date[1], date[2]);
    const QTime time(date[3], date[4], date[5]);
    if (!day.isValid() || !time.isValid())
        return;
    const qint8 offset = static_cast<qint8>(date[6]);   // 15-minute steps east of GMT
    LocalDateWords(QDateTime(day, time, Qt::UTC).addSecs(-qint64(offset) * 15 * 60), ddmmyyyy, hhmmss);
}

void LocalDateWords(const QDateTime& utc, quint32* ddmmyyyy, quint32* hhmmss)
{
    const QDateTime local = utc.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    *ddmmyyyy = quint32(d.day()) * 1000000u + quint32(d.month()) * 10000u + quint32(d.year());
    *hhmmss = quint32(t.hour()) * 10000u + quint32(t.minute()) * 100u + quint32(t.second());
}

QString RockRidgeName(const quint8* record)
{
    const quint32 length = record[0];
    const quint32 nameLength = record[32];
    quint32 p = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    QByteArray name;
    bool more = true;
    // NM may stand anywhere in the area, and a long name spans several entries.
    while (more && p + 4 <= length) {
        const quint8* e = record + p;
        const quint32 entryLength = e[2];
        if (entryLength < 4 || p + entryLength > length)
            break;
        if (e[0] == 'S' && e[1] == 'T')
            break;
        if (e[0] == 'N' && e[1] == 'M' && entryLength >= 5 && !(e[4] & 0x06)) {
            name.append(reinterpret_cast<const char*>(e + 5), int(entryLength - 5));
            more = e[4] & 0x01;
        }
        p += entryLength;
    }
    return QString::fromUtf8(name);
}
