#include "recovery/engine/results/EntryDates.h"

#include "common/FileSystemCodes.h"

namespace {

// Records that a deep scan made of NTFS records keep NTFS time stamps.
constexpr quint64 kNtfsTimeMarker = 0x00FFFFFE;

QDateTime Dos(quint32 timeWord, quint32 dateWord)
{
    DateRecord r{};
    DosDateTimeToDate(&r, quint16(timeWord), quint16(dateWord));
    return EntryDates::DateValue(r);
}

QDateTime Mac(quint32 seconds)
{
    DateRecord r{};
    MacSecondsToDate(&r, seconds);
    return EntryDates::DateValue(r);
}

bool HfsEntry(const tagNTDIR& e)
{
    return e.bFileSystemCode == kEntryHfs;
}

} // namespace

namespace EntryDates {

QDateTime DateValue(const DateRecord& r)
{
    const QString text = QString::asprintf("%.2d%.2d%d %.2d%.2d%.2d", r.wMonth, r.wDay, r.wYear, r.wHour, r.wMinute,
                                           r.wSecond);
    return QDateTime::fromString(text, QStringLiteral("MMddyyyy' 'hhmmss"));
}

std::optional<QDateTime> NtTime(quint32 dateWord, quint32 timeWord)
{
    // Zero is no time at all, never the first day of 1601.
    if (dateWord == 0 && timeWord == 0)
        return std::nullopt;
    DateRecord r{};
    NtTimeToLocalDate(&r, quint64(dateWord) << 32 | timeWord);
    return DateValue(r);
}

std::optional<QDateTime> Hfs(const tagNTDIR& e, quint32 dateWord, quint32 timeWord)
{
    const quint64 origin = e.llOrigin;
    return origin == kNtfsTimeMarker ? NtTime(dateWord, timeWord) : origin == 0 ? Mac(timeWord) : Dos(timeWord, dateWord);
}

std::optional<QDateTime> Fat(const tagNTDIR& e, quint32 dateWord, quint32 timeWord)
{
    if (dateWord == 0 && timeWord == 0)
        return std::nullopt;
    return e.llOrigin == kNtfsTimeMarker ? NtTime(dateWord, timeWord)
           : HfsEntry(e)                 ? Mac(timeWord)
                                         : Dos(timeWord, dateWord);
}

std::optional<QDateTime> ExFat(const tagNTDIR& e, quint32 dateWord, quint32 timeWord)
{
    if (e.llOrigin == kNtfsTimeMarker)
        return NtTime(dateWord, timeWord);
    if (e.llOrigin != 0)
        return Dos(timeWord, dateWord);
    // The volume's own entries keep an exFAT timestamp in the date word:
    // the DOS time in its low half, the DOS date in its high half.
    return HfsEntry(e) ? Mac(timeWord) : Dos(dateWord & 0xFFFF, dateWord >> 16);
}

std::optional<QDateTime> Ntfs(const tagNTDIR& e, quint32 dateWord, quint32 timeWord)
{
    return e.llOrigin != 0 ? Dos(timeWord, dateWord) : HfsEntry(e) ? Mac(timeWord) : NtTime(dateWord, timeWord);
}

} // namespace EntryDates
