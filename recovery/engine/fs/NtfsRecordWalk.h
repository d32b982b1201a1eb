#pragma once
#include "common/ByteOrder.h"
#include "recovery/engine/fs/NtfsFileRecord.h"

#include <cstring>

// Bounded readers of one 1,024-byte FILE record, shared by the record and
// run-list operations of the NTFS scanner and the record readers.

// The attribute types the readers look for.
enum : quint8 {
    kNtfsStandardInfo = 0x10,
    kNtfsAttributeList = 0x20,
    kNtfsFileName = 0x30,
    kNtfsData = 0x80,
    kNtfsIndexRoot = 0x90,
    kNtfsIndexAllocation = 0xA0,
    kNtfsAttributeEnd = 0xFF,
};
// Attributes a walk over a record visits at most.
constexpr int kNtfsAttributeLimit = 29;

// A FILE record's signature: "FILE" and '*' or '0'.
inline bool IsFileRecord(const unsigned char* r)
{
    return std::memcmp(r, "FILE", 4) == 0 && (r[4] == '*' || r[4] == '0');
}

inline bool FitsInRecord(int offset, int bytes)
{
    return offset >= 0 && bytes >= 0 && offset + bytes <= kNtfsRecordBytes;
}

// Walks the attributes of a record from the offset in its header: at most
// limit attributes, never past the record's end.
class AttrWalk
{
public:
    AttrWalk(const unsigned char* record, int limit)
        : m_r(record), m_offset(ReadLE16(record + 20)), m_left(limit)
    {
    }

    // Moves to the next attribute (the first on the first call); false when
    // the walk has run out of the record or of its attribute budget.
    bool Next()
    {
        if (m_started) {
            if (!FitsInRecord(m_offset, 8))
                return false;
            m_offset += ReadLE16(m_r + m_offset + 4);
        }
        m_started = true;
        return m_offset < kNtfsRecordBytes && m_left-- > 0;
    }
    int Offset() const { return m_offset; }
    quint8 Type() const { return m_r[m_offset]; }

private:
    const unsigned char* m_r;
    int m_offset;
    int m_left;
    bool m_started = false;
};

// One field of a run list.
struct RunField {
    quint32 dwLength = 0;
    quint32 dwRawOffset = 0;
    quint8 bOffsetWidth = 0;
};

enum class RunStep { Run, End, Malformed };

// Reads the run whose header lies at *offset and moves past it. A length of
// 1 to 4 bytes and an offset of 0 to 4 bytes are accepted; the run and the
// list's end must lie inside the record.
// The list may also lie in a buffer of its own of size bytes (a run list kept
// by the $LogFile).
inline RunStep NextRun(const unsigned char* record, int* offset, RunField* run, int size = kNtfsRecordBytes)
{
    if (*offset < 0 || *offset >= size)
        return RunStep::Malformed;
    const quint8 header = record[*offset];
    if (header == 0)
        return RunStep::End;
    const int lengthWidth = header & 0x0F;
    const int offsetWidth = header >> 4;
    if (lengthWidth < 1 || lengthWidth > 4 || offsetWidth > 4 || *offset + 1 + lengthWidth + offsetWidth > size)
        return RunStep::Malformed;
    const unsigned char* p = record + *offset + 1;
    run->dwLength = 0;
    run->dwRawOffset = 0;
    for (int i = lengthWidth - 1; i >= 0; --i)
        run->dwLength = (run->dwLength << 8) | p[i];
    for (int i = offsetWidth - 1; i >= 0; --i)
        run->dwRawOffset = (run->dwRawOffset << 8) | p[lengthWidth + i];
    run->bOffsetWidth = quint8(offsetWidth);
    *offset += 1 + lengthWidth + offsetWidth;
    return RunStep::Run;
}
