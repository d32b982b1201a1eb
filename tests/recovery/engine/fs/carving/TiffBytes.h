#pragma once
#include <QByteArray>
#include <QtEndian>

#include <initializer_list>

// A TIFF-like file laid out by hand: the test says where every directory and
// value lies, in either byte order.
class TiffBytes
{
public:
    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 count;
        quint32 value;
    };

    TiffBytes(bool bigEndian, int size, const QByteArray& header = QByteArray())
        : bytes(size, '\0'), m_big(bigEndian)
    {
        if (!header.isEmpty()) {
            Put(0, header);
            return;
        }
        // A plain header: its first directory at 8.
        Put(0, QByteArray(bigEndian ? "MM\0\x2A" : "II\x2A\0", 4));
        U32(4, 8);
    }

    void U16(int pos, quint16 v)
    {
        Grow(pos + 2);
        m_big ? qToBigEndian(v, bytes.data() + pos) : qToLittleEndian(v, bytes.data() + pos);
    }
    void U32(int pos, quint32 v)
    {
        Grow(pos + 4);
        m_big ? qToBigEndian(v, bytes.data() + pos) : qToLittleEndian(v, bytes.data() + pos);
    }
    void Put(int pos, const QByteArray& b)
    {
        Grow(pos + b.size());
        bytes.replace(pos, b.size(), b);
    }
    // A directory at pos: its count, its entries, the next directory's offset.
    void Directory(int pos, std::initializer_list<Entry> entries, quint32 next = 0)
    {
        U16(pos, static_cast<quint16>(entries.size()));
        int at = pos + 2;
        for (const Entry& e : entries) {
            U16(at, e.tag);
            U16(at + 2, e.type);
            U32(at + 4, e.count);
            U32(at + 8, e.value);
            at += 12;
        }
        U32(at, next);
    }
    // An ASCII entry whose text, with its zero, is put at pos.
    Entry Text(quint16 tag, int pos, const QByteArray& text)
    {
        Put(pos, text + '\0');
        return Entry{tag, 2, static_cast<quint32>(text.size() + 1), static_cast<quint32>(pos)};
    }

    QByteArray bytes;

private:
    void Grow(int end)
    {
        if (bytes.size() < end)
            bytes.append(QByteArray(end - bytes.size(), '\0'));
    }

    bool m_big;
};

constexpr quint16 kShort = 3, kLong = 4, kUndefined = 7;
