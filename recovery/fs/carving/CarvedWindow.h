#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <initializer_list>

class RawFileSys;

// A window of a candidate file read from the device sector that holds a byte
// offset: positions count from that sector's first byte. Bytes past what the
// source gave read as zero, as in a zero-filled buffer of the window's size.
// At most kMaxReadBytes are read, whatever size the file's own fields ask for.
class CarvedWindow
{
public:
    static constexpr quint32 kMaxReadBytes = 20u << 20;

    // size: the window's length; readBytes: how much of it to read (0: all).
    CarvedWindow(RawFileSys& raw, quint64 sector, quint64 offset, quint64 size, quint64 readBytes = 0);

    bool Read() const { return !m_bytes.isEmpty(); }
    quint64 Base() const { return m_base; }          // file offset of position 0
    quint64 Size() const { return m_size; }
    quint64 Held() const { return static_cast<quint64>(m_bytes.size()); }
    quint64 PosOf(quint64 fileOffset) const { return fileOffset - m_base; }

    quint8 At(quint64 pos) const;
    // The n bytes at pos equal text; never true for bytes the source did not give.
    bool Is(quint64 pos, const char* text, quint32 n) const;
    quint32 U32(quint64 pos, int bigEndian) const;
    quint32 U16(quint64 pos, int bigEndian) const;
    // Up to n bytes from pos, cut at what was read.
    QByteArray Mid(quint64 pos, quint32 n) const;
    // The first position in [from, to) where text starts; -1 when none.
    qint64 Find(const char* text, quint32 n, quint64 from, quint64 to) const;
    // The first of several texts from `from` on, and which one it is.
    qint64 FindFirst(std::initializer_list<const char*> texts, quint64 from, quint64 to,
                     const char** which = nullptr) const;
    // The C library's atoi over the n bytes from pos.
    quint32 Atoi(quint64 pos, quint32 n) const;

private:
    QByteArray m_bytes;
    quint64 m_base = 0;
    quint64 m_size = 0;
};

// Bytes taken out of a file as a name: 8-bit text up to its first NUL.
QString CarvedText(const QByteArray& bytes);
