#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <zlib.h>

namespace {

constexpr quint64 kTextWindow = 10485760;
constexpr quint64 kHtmlWindow = 2097152;
constexpr quint32 kNameMax = 64;
// A rich text document's closing brace is sought this far at most.
constexpr quint64 kRtfSearch = 256ull << 20;
// No worksheet has more records than this.
constexpr int kMaxWorksheetRecords = 1 << 22;

} // namespace

bool RawFileSys::CheckICalendar(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, kTextWindow);
    if (!w.Is(0, "BEGIN:VCALENDAR", 15))
        return false;
    // Past what the source gave the window holds zeros: no end can stand there.
    const quint64 end = w.Held();
    quint64 uidBytes = 0;
    bool afterUid = false;
    for (quint64 p = 37; p + 15 <= end;) {
        if (w.Is(p, "END:VCALENDAR", 13)) {
            entry->llSize = p + 15;
            return true;
        }
        if (afterUid) {
            // An event's own text is passed over by the length of its UID line.
            p += w.Is(p, "BEGIN:VEVENT", 12) ? uidBytes + 15 : 1;
            continue;
        }
        if (!w.Is(p, "UID", 3)) {
            ++p;
            continue;
        }
        // A UID line longer than a sector is no UID line: the plain search goes on.
        const quint64 uid = p;
        while (p < end && w.At(p) != '\n' && !w.Is(p, "\r\n", 2) && uidBytes <= SectorSize()) {
            ++uidBytes;
            ++p;
        }
        afterUid = uidBytes <= SectorSize() && p < end;
        if (p == uid)
            ++p;
    }
    return false;
}

bool RawFileSys::CheckHtml(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, kHtmlWindow);
    // "<!DOCTYPE html" also starts a page: its own signature says so.
    if (!w.Is(0, "<!DOCTYPE HTML ", 15) && !w.Is(0, "<!doctype html>", 15) && !w.Is(0, "<!DOCTYPE html", 14) &&
        !w.Is(0, "<html", 5) && !w.Is(0, "<HTML", 5))
        return false;
    if (Stopped())
        return false;
    const quint64 last = w.Size() - 7;
    quint64 length = last;
    for (quint64 p = 0; p < last;) {
        const char* which = nullptr;
        const qint64 at = w.FindFirst({"<TITLE>", "<title>", "</html>", "</HTML>"}, p, last + 7, &which);
        if (at < 0 || Stopped()) {
            length = at < 0 ? last : quint64(p);
            break;
        }
        p = quint64(at);
        if (which[1] == '/') {
            length = p + 9;
            break;
        }
        const quint64 start = p + 7;
        if (start + 1 >= w.Size()) {
            ++p;
            continue;
        }
        const qint64 close = w.FindFirst({"</TITLE>", "</title>"}, start, start + kNameMax + 8);
        const quint32 n = close >= 0 ? quint32(close - start) : kNameMax;
        QByteArray title = w.Mid(start, std::min(n, kNameMax));
        if (!title.isEmpty() && (title[0] == '.' || title[0] == '\n' || title[0] == '\r'))
            title[0] = '-';
        strCarvedTitle = CarvedText(title);
        p = start + static_cast<quint64>(title.size());
    }
    EndCarvedTitle(sector);
    entry->llSize = length;
    return true;
}

bool RawFileSys::CheckMathematicaNotebook(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, kTextWindow);
    if (!w.Is(0, "(* Content-type:", 16) || !w.Is(25168, "mgV65", 5))
        return false;
    quint64 p = 25327;
    if (!Stopped()) {
        while (p + 17 <= w.Size()) {
            const char* which = nullptr;
            const qint64 at = w.FindFirst({"Cell[", "NotebookSignature"}, p, w.Size(), &which);
            if (at < 0) {
                p = w.Size() - 17;
                break;
            }
            p = quint64(at);
            if (which[0] == 'N') {
                p += 47;
                break;
            }
            // A cell's head is passed over whole.
            p += 50;
        }
    }
    entry->llSize = p;
    return true;
}

bool RawFileSys::CheckQuickBooksFile(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, 8192);
    if (!w.Read())
        return false;
    if (w.Is(3, "\x00\x56\x00\x00\x00\x01\x00\x00", 8)) {
        entry->llSize = (static_cast<quint64>(w.U32(52, 0)) + 1) * 1024;
        if (!Stopped())
            strCarvedTitle = CarvedText(w.Mid(7313, kNameMax));
    } else if (w.Is(20, "\x5E\xBA\x7A\xDA", 4)) {
        entry->llSize = static_cast<quint64>(w.U32(28, 0)) * 4096;
    } else {
        return false;
    }
    EndCarvedTitle(sector);
    return true;
}

bool RawFileSys::CheckQuickBooksBackup(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const quint32 s = SectorSize();
    const CarvedWindow w(*this, sector, 0, s);
    if (!w.Is(0, "\x45\x86\x00\x00\x06\x00", 6) || Stopped())
        return false;
    const qint64 marker = w.Find("\x00\x45\x86\x04\x00\x04\x00\x01", 8, 71, s - 80 + 71 + 8);
    if (marker < 0)
        return false;
    const quint64 n = quint64(marker) - 71;
    entry->llSize = static_cast<quint64>(w.U32(55, 0)) + 71 + n + 13;
    // The backed-up company file's name, without folders or extension.
    QString name = n > 1 ? CarvedText(w.Mid(71, static_cast<quint32>(n - 1))) : QString();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name.remove(QLatin1String(".QBW"), Qt::CaseInsensitive);
    name.remove(QLatin1String(".QB"), Qt::CaseInsensitive);
    strCarvedTitle = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    EndCarvedTitle(sector);
    return true;
}

// A rich text document is one group: it ends at the brace that closes its
// first one (braces after a backslash are text), with the line end after it.
// "\binN" puts N bytes of binary data after its delimiter, which may hold
// anything: they are passed over.
bool RawFileSys::CheckRtf(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    constexpr quint32 kChunk = 1u << 20;
    enum class Lexer { Text, Escape, Word, Parameter };
    Lexer state = Lexer::Text;
    char word[4] = {};
    quint32 wordLength = 0;
    quint64 parameter = 0;
    quint64 binary = 0;   // data bytes of a "\bin" still to pass over
    quint64 depth = 0;
    for (quint64 pos = 0; pos < kRtfSearch && !Stopped();) {
        quint32 got = 0;
        const quint8* b = FileBytes(sector, pos, kChunk, &got);
        if (!b || got == 0)
            return false;
        if (pos == 0 && (got < 6 || std::memcmp(b, "{\\rtf1", 6) != 0))
            return false;
        for (quint32 i = 0; i < got; ++i) {
            if (binary != 0) {
                const quint32 step = quint32(std::min<quint64>(binary, got - i));
                binary -= step;
                i += step - 1;
                continue;
            }
            const quint8 c = b[i];
            if (state == Lexer::Escape) {
                // An escaped symbol ("\\", "\{", "\'") is text.
                state = std::isalpha(c) ? Lexer::Word : Lexer::Text;
                if (state == Lexer::Text)
                    continue;
                wordLength = 0;
                parameter = 0;
            }
            if (state == Lexer::Word && std::isalpha(c)) {
                if (wordLength < sizeof word)
                    word[wordLength] = char(c);
                ++wordLength;
                continue;
            }
            if (state == Lexer::Word && (std::isdigit(c) || c == '-')) {
                state = Lexer::Parameter;
                if (c == '-')
                    wordLength = 0;   // a negative count is no "\bin"
                else
                    parameter = c - '0';
                continue;
            }
            if (state == Lexer::Parameter && std::isdigit(c)) {
                parameter = std::min<quint64>(parameter * 10 + (c - '0'), kRtfSearch);
                continue;
            }
            if (state == Lexer::Word || state == Lexer::Parameter) {
                const bool bin = state == Lexer::Parameter && wordLength == 3 && std::memcmp(word, "bin", 3) == 0;
                state = Lexer::Text;
                if (bin) {
                    // A blank delimiter belongs to the word; any other byte is data.
                    binary = c == ' ' ? parameter : parameter - (parameter != 0);
                    if (c == ' ' || parameter != 0)
                        continue;
                } else if (c == ' ') {
                    continue;
                }
            }
            if (c == '\\') {
                state = Lexer::Escape;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                quint64 end = pos + i + 1;
                const quint8* tail = FileBytes(sector, end, 2, &got);
                if (tail && got >= 1 && tail[0] == '\r')
                    end += got >= 2 && tail[1] == '\n' ? 2 : 1;
                else if (tail && got >= 1 && tail[0] == '\n')
                    end += 1;
                entry->llSize = end;
                return true;
            } else if (c == 0) {
                // Rich text holds no NUL outside binary data: whatever this is, it is not the document.
                return false;
            }
        }
        pos += got;
    }
    return SetAverageSize(entry, static_cast<quint32>(averageSizeKB));
}

// A worksheet is a run of records (type, length, data) from its opening
// record to the end-of-file record. Record headers are read from views of
// kWorksheetView bytes, so a long walk costs one view per span, not per record.
bool RawFileSys::CheckLotusWorksheet(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    constexpr quint16 kBeginningOfFile = 0;
    constexpr quint16 kEndOfFile = 1;
    constexpr quint32 kWorksheetView = 4096;
    // An opening record of 2 bytes starts a file of the first releases (and
    // their format files), whose longest record is a formula cell: 15 bytes
    // and at most 2,048 of formula code. A body four times that long is not
    // theirs; without this bound, sound data that opens a sector with such a
    // record is walked for megabytes of 64 KiB hops.
    constexpr quint16 kShortOpeningRecord = 2;
    constexpr quint16 kMaxShortFormatBody = 8192;
    quint16 maxBody = 0xFFFF;
    const quint8* view = nullptr;
    quint64 viewStart = 0;
    quint32 viewBytes = 0;
    quint64 pos = 0;
    for (int records = 0; records < kMaxWorksheetRecords && !Stopped(); ++records) {
        if (!view || pos + 4 > viewStart + viewBytes) {
            view = FileBytes(sector, pos, kWorksheetView, &viewBytes);
            viewStart = pos;
            if (!view || viewBytes < 4)
                return false;
        }
        const quint8* r = view + (pos - viewStart);
        const quint16 type = qFromLittleEndian<quint16>(r);
        const quint16 length = qFromLittleEndian<quint16>(r + 2);
        // Only the first record opens the file: another opening record is not this worksheet.
        if (records > 0 && type == kBeginningOfFile)
            return false;
        if (records == 0 && length == kShortOpeningRecord)
            maxBody = kMaxShortFormatBody;
        if (length > maxBody)
            return false;
        pos += 4ull + length;
        if (type == kEndOfFile && length == 0) {
            entry->llSize = pos;
            return true;
        }
    }
    return false;
}

// A mail store's header states where the file ends, under its own CRCs (the
// plain CRC-32 table with no inversions). Layouts: 14 and 15 are the 32-bit
// format, 23 and up the 64-bit one.
bool RawFileSys::CheckMailStore(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    constexpr quint32 kHeaderBytes = 564;
    const CarvedWindow w(*this, sector, 0, kHeaderBytes);
    const QByteArray h = w.Mid(0, kHeaderBytes);
    if (quint32(h.size()) < kHeaderBytes || !w.Is(0, "!BDN", 4) || w.U16(8, 0) != 0x4D53)
        return false;
    const auto crc = [&](quint32 n) {
        return quint32(crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef*>(h.constData()) + 8, n)) ^ 0xFFFFFFFFu;
    };
    if (crc(471) != w.U32(4, 0))
        return false;
    const quint16 version = w.U16(10, 0);
    quint64 end = 0;
    if (version == 14 || version == 15) {
        if (w.At(460) != 0x80)
            return false;
        end = w.U32(168, 0);
    } else if (version >= 23) {
        if (w.At(512) != 0x80 || crc(516) != w.U32(524, 0))
            return false;
        end = qFromLittleEndian<quint64>(h.constData() + 184);
    }
    if (end <= kHeaderBytes)
        return false;
    entry->llSize = end;
    return true;
}
