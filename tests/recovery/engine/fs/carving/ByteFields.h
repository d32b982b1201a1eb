#pragma once
#include <QByteArray>
#include <QtEndian>

// Fixed-width fields of hand-laid sample files, in either byte order.
template <typename T>
QByteArray BigEndianField(T v)
{
    QByteArray b(sizeof(T), 0);
    qToBigEndian(v, b.data());
    return b;
}

template <typename T>
QByteArray LittleEndianField(T v)
{
    QByteArray b(sizeof(T), 0);
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray Be16(quint16 v) { return BigEndianField(v); }
inline QByteArray Be32(quint32 v) { return BigEndianField(v); }
inline QByteArray Be64(quint64 v) { return BigEndianField(v); }
inline QByteArray Le16(quint16 v) { return LittleEndianField(v); }
inline QByteArray Le32(quint32 v) { return LittleEndianField(v); }

// The bytes with those at the offset replaced by others.
inline QByteArray Patched(QByteArray bytes, int at, const QByteArray& with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

// The bytes with the one at the offset changed.
inline QByteArray Flipped(QByteArray bytes, int at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}
