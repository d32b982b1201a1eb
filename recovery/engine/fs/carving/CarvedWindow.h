#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <vector>

class RawFileSys;

// A window of a candidate file read from the device sector that holds a byte
// offset: positions count from that sector's first byte. Bytes past what the
// source gave read as zero, as in a zero-filled buffer of the window's size.
// At most kMaxReadBytes are read, whatever size the file's own fields ask for.
// A large window is read as far as it is looked at, so that a search that
// ends early reads and copies only that far; what it answers is the same.
class CarvedWindow
{
public:
    static constexpr quint32 kMaxReadBytes = 20u << 20;

    // size: the window's length; readBytes: how much of it to read (0: all).
    CarvedWindow(RawFileSys& raw, quint64 sector, quint64 offset, quint64 size, quint64 readBytes = 0);
    ~CarvedWindow();
    CarvedWindow(const CarvedWindow&) = delete;
    CarvedWindow& operator=(const CarvedWindow&) = delete;

    bool Read() const { return Hold(1) > 0; }
    quint64 Base() const { return m_base; }          // file offset of position 0
    quint64 Size() const { return m_size; }
    quint64 Held() const { return Hold(m_want); }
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
    // Reads on until `end` bytes are held or the source gives no more; the count held.
    quint64 Hold(quint64 end) const;
    // The first position in [from, to) of bytes already held where text starts; -1 when none.
    qint64 FindHeld(const char* text, quint32 n, quint64 from, quint64 to) const;
    // Searches what is held, reading on only while a nearer hit may still come.
    qint64 FindFirstOf(std::initializer_list<const char*> texts, const std::vector<quint32>& lengths, quint64 from,
                       quint64 to, const char** which) const;

    RawFileSys& m_raw;
    quint64 m_sector = 0;
    quint64 m_want = 0;              // bytes to read at most
    mutable QByteArray m_bytes;
    mutable bool m_ended = false;    // the source gave all it will
    quint64 m_base = 0;
    quint64 m_size = 0;
};

// Bytes taken out of a file as a name: 8-bit text up to its first NUL.
QString CarvedText(const QByteArray& bytes);
