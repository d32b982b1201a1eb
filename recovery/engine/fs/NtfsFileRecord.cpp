#include "recovery/engine/fs/NtfsFileRecord.h"

#include "common/ByteOrder.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"

#include <cstring>

namespace {

constexpr int L = kNtfsRecordBytes;
constexpr int kTimesAttributeLimit = 9;

// The name of the $FILE_NAME attribute at a, or empty when it has none or
// runs past the record.
QString NameAt(const unsigned char* r, int a)
{
    if (a + 88 >= L)
        return QString();
    const int units = r[a + 88];
    if (units == 0 || !FitsInRecord(a + 90, 2 * units))
        return QString();
    QString name(units, Qt::Uninitialized);
    for (int i = 0; i < units; ++i)
        name[i] = QChar(ReadLE16(r + a + 90 + 2 * i));
    return name;
}

quint32 BoundedLength(const char16_t* text, quint32 limit)
{
    quint32 n = 0;
    while (text && n < limit && text[n] != 0)
        ++n;
    return n;
}

} // namespace

bool NtfsFileRecord::CheckRecord(unsigned char* r)
{
    if (!r)
        return false;
    int usa;
    if (std::memcmp(r, "FILE*", 5) == 0)
        usa = 42;
    else if (std::memcmp(r, "FILE0", 5) == 0)
        usa = 48;
    else
        return false;
    const quint16 usn = ReadLE16(r + usa);
    const quint16 first = ReadLE16(r + usa + 2);
    const quint16 second = ReadLE16(r + usa + 4);
    const quint16 end1 = ReadLE16(r + 510);
    const quint16 end2 = ReadLE16(r + 1022);
    if (end1 == usn && end2 == usn) {
        std::memcpy(r + 510, r + usa + 2, 2);
        std::memcpy(r + 1022, r + usa + 4, 2);
        return true;
    }
    // Fixed up before: the operations follow one another on the same buffer.
    return end1 == first && end2 == second;
}

// The times of $STANDARD_INFORMATION; where those are zero (ntfs-3g clears
// $MFT's own), the first $FILE_NAME's, which the folder index copies too.
void NtfsFileRecord::GetRecordTimes(unsigned char* r, quint32* creationHigh, quint32* creationLow,
                               quint32* modificationHigh, quint32* modificationLow)
{
    *creationHigh = *creationLow = *modificationHigh = *modificationLow = 0;
    if (!CheckRecord(r))
        return;
    quint64 created = 0, modified = 0;
    AttrWalk walk(r, kTimesAttributeLimit);
    while (created == 0 && modified == 0 && walk.Next() && walk.Type() != kNtfsAttributeEnd) {
        const int a = walk.Offset();
        const bool standard = walk.Type() == kNtfsStandardInfo;
        if (!standard && walk.Type() != kNtfsFileName)
            continue;
        // Both values lie 24 bytes into the attribute; a name's times follow its parent.
        const int at = a + 24 + (standard ? 0 : 8);
        if (at + 16 > L)
            break;
        created = ReadLE64(r + at);
        modified = ReadLE64(r + at + 8);
    }
    *creationHigh = quint32(created >> 32);
    *creationLow = quint32(created);
    *modificationHigh = quint32(modified >> 32);
    *modificationLow = quint32(modified);
}

void NtfsFileRecord::GetParentRecordNumber(unsigned char* r, quint32* parent)
{
    *parent = 0;
    if (!CheckRecord(r))
        return;
    AttrWalk walk(r, kNtfsAttributeLimit);
    while (walk.Next()) {
        if (walk.Type() == kNtfsAttributeEnd)
            return;
        if (walk.Type() == kNtfsFileName) {
            if (FitsInRecord(walk.Offset() + 24, 4))
                *parent = ReadLE32(r + walk.Offset() + 24);
            return;
        }
    }
}

QString NtfsFileRecord::GetFileName(unsigned char* r)
{
    if (!CheckRecord(r))
        return QString();
    int dosName = -1;
    AttrWalk walk(r, kNtfsAttributeLimit);
    while (walk.Next() && walk.Type() != kNtfsAttributeEnd) {
        if (walk.Type() != kNtfsFileName)
            continue;
        const int a = walk.Offset();
        if (a + 89 >= L)
            return QString();
        if (r[a + 89] != 2)
            return NameAt(r, a);
        dosName = a;   // a DOS-only name stands in when there is no other
    }
    return dosName < 0 ? QString() : NameAt(r, dosName);
}

QString NtfsFileRecord::GetShortFileName(unsigned char* r)
{
    if (!CheckRecord(r))
        return QString();
    AttrWalk walk(r, kNtfsAttributeLimit);
    while (walk.Next() && walk.Type() != kNtfsAttributeEnd) {
        if (walk.Type() != kNtfsFileName)
            continue;
        int a = walk.Offset();
        if (a + 89 >= L)
            return QString();
        if (r[a + 89] == 1) {
            // A Win32-only name: its DOS name is the attribute that follows.
            if (!FitsInRecord(a, 8))
                return QString();
            a += ReadLE16(r + a + 4);
            if (a >= L)
                return QString();
        }
        return a + 90 >= L ? QString() : NameAt(r, a);
    }
    return QString();
}

bool NtfsFileRecord::FindAttribute(unsigned char* r, AttrLocator* locator, bool dataToo, bool* hasAttrList)
{
    *locator = AttrLocator{};
    bool listed = false;
    AttrLocator found{};
    auto finish = [&](bool ok) {
        if (hasAttrList)
            *hasAttrList = listed;
        if (ok)
            *locator = found;
        return ok;
    };
    if (!CheckRecord(r))
        return finish(false);

    int a = -1;
    AttrWalk walk(r, kNtfsAttributeLimit);
    while (walk.Next()) {
        const quint8 type = walk.Type();
        const int at = walk.Offset();
        if (type == kNtfsStandardInfo) {
            if (at + 57 >= L)
                return finish(false);
            // FILE_ATTRIBUTE_COMPRESSED alone among the bits 8 to 15.
            found.bCompression = r[at + 57] == 0x08 ? 1 : 0;
        } else if (type == kNtfsAttributeList) {
            listed = true;
        } else if (type == kNtfsAttributeEnd || type == kNtfsIndexRoot || type == kNtfsIndexAllocation || (dataToo && type == kNtfsData)) {
            a = at;
            break;
        }
    }
    if (a < 0)
        return finish(false);

    switch (r[a]) {
    case kNtfsAttributeEnd:
        // The data lies in other records, which the attribute list names.
        found.bKind = 0x10;
        return finish(listed);
    case kNtfsData: {
        if (a + 24 >= L)
            return finish(false);
        const bool resident = r[a + 20] == 0x18 && r[a + 21] == 0 && r[a + 22] == 0;
        if (found.bCompression == 0) {
            // A sparse attribute that is not compressed may carry a compression
            // unit too; its data is stored plain.
            const quint16 flags = ReadLE16(r + a + 12);
            const bool sparseOnly = (flags & 0x8000) && !(flags & 0x0001);
            if (!resident && !sparseOnly && FitsInRecord(a + 34, 2) && ReadLE16(r + a + 34) != 0)
                found.bCompression = 1;
            else if (flags == 0x4000)
                found.bCompression = 2;
        }
        found.bKind = 0x20;
        if (resident) {
            found.wOffset = quint16(a);
            found.bResident = 1;
            return finish(true);
        }
        if (a + 32 >= L)
            return finish(false);
        found.wOffset = quint16(a + r[a + 32]);
        return finish(found.wOffset < L);
    }
    case kNtfsIndexAllocation:
        if (a + 32 >= L)
            return finish(false);
        found.wOffset = quint16(a + r[a + 32]);
        found.bKind = 0x10;
        return finish(found.wOffset < L);
    default: {   // $INDEX_ROOT
        if (!FitsInRecord(a, 8))
            return finish(false);
        const int next = a + ReadLE16(r + a + 4);
        if (next >= L)
            return finish(false);
        found.bKind = 0x10;
        if (r[next] == kNtfsIndexAllocation) {
            if (next + 32 >= L)
                return finish(false);
            found.wOffset = quint16(next + r[next + 32]);
            if (found.wOffset >= L || !FitsInRecord(a + 64, 2))
                return finish(false);
            found.wIndexEntry = ReadLE16(r + a + 64) != 0 ? quint16(a + 64) : 0;
            return finish(true);
        }
        if (listed)
            return finish(true);
        if (a + 64 >= L)
            return finish(false);
        found.wOffset = quint16(a + 64);
        found.bResident = 1;
        return finish(true);
    }
    }
}

quint32 NtfsFileRecord::GetFirstRunCluster(unsigned char* r, AttrLocator* locator, quint32* firstCluster)
{
    *firstCluster = 0;
    if (!CheckRecord(r) || locator->bCompression != 0)
        return 0;
    int offset = locator->wOffset;
    quint32 total = 0;
    quint32 first = 0;
    for (;;) {
        RunField run;
        const RunStep step = NextRun(r, &offset, &run);
        if (step == RunStep::End && total != 0)
            break;
        // Sparse runs have no cluster to give: the whole call fails.
        if (step != RunStep::Run || run.bOffsetWidth == 0)
            return 0;
        locator->wOffset = quint16(offset);
        if (first == 0)
            first = run.dwRawOffset;
        total += run.dwLength;
        if (offset >= L)
            return 0;
    }
    *firstCluster = first;
    return total;
}

quint32 NtfsFileRecord::NameLength(const char16_t* text)
{
    return BoundedLength(text, 255);
}

quint32 NtfsFileRecord::PathLength(const char16_t* text)
{
    return BoundedLength(text, 260);
}
