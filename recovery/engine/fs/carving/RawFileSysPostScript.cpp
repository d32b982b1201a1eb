#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr quint64 kLevelWindow = 10485760;
constexpr quint64 kEpsfWindow = 5242880;
constexpr quint64 kLongWindow = 20971520;
// The header comments of an Illustrator document are sought this far.
constexpr quint64 kHeaderWindow = 65536;
const char kDosEps[] = "\xC5\xD0\xD3\xC6";
const char kZeroByte[1] = {0};

bool IsEpsf(const CarvedWindow& w)
{
    return w.Is(15, "EPSF", 4);
}

// A document structure comment stands at the start of a line: "%%EOF" quoted
// by the program's code (as ghostscript's prolog does) does not end the file.
bool AtLineStart(const CarvedWindow& w, quint64 p)
{
    return p == 0 || w.At(p - 1) == '\n' || w.At(p - 1) == '\r';
}

// FindFirst, passing over the comments ("%%...") that do not start a line.
qint64 FindLineFirst(const CarvedWindow& w, std::initializer_list<const char*> texts, quint64 from, quint64 to,
                     const char** which)
{
    for (;;) {
        const char* found = nullptr;
        const qint64 at = w.FindFirst(texts, from, to, &found);
        if (at < 0 || std::strncmp(found, "%%", 2) != 0 || AtLineStart(w, quint64(at))) {
            if (which)
                *which = found;
            return at;
        }
        from = quint64(at) + 1;
    }
}

// The end of the first "%%EOF" line from `from` on, after its CR, LF or CR LF; 0 when none.
quint64 EofLineEnd(const CarvedWindow& w, quint64 from)
{
    const qint64 at = FindLineFirst(w, {"%%EOF"}, from, w.Size(), nullptr);
    if (at < 0)
        return 0;
    quint64 end = quint64(at) + 5;
    if (w.At(end) == '\r')
        ++end;
    if (w.At(end) == '\n')
        ++end;
    return end;
}

// An end mark of a level search: "%EOF" at the start of a line, or ending a
// "%%EOF" there; quoted by the program's code it does not end the file.
bool IsEofMark(const CarvedWindow& w, quint64 p)
{
    return AtLineStart(w, p) || (p > 0 && w.At(p - 1) == '%' && AtLineStart(w, p - 1));
}

qint64 FindEofMark(const CarvedWindow& w, quint64 from)
{
    for (;;) {
        const qint64 at = w.Find("%EOF", 4, from, w.Size());
        if (at < 0 || IsEofMark(w, quint64(at)))
            return at;
        from = quint64(at) + 1;
    }
}

// After the mark's line and its CR, LF or CR LF.
quint64 MarkLineEnd(const CarvedWindow& w, quint64 mark)
{
    quint64 end = mark + 4;
    if (w.At(end) == '\r')
        ++end;
    if (w.At(end) == '\n')
        ++end;
    return end;
}

// Levels 3.0 and 3.1: the first end mark's line ends the file.
quint64 FirstEofLineEnd(const CarvedWindow& w, quint64 from)
{
    const qint64 at = FindEofMark(w, from);
    return at < 0 ? 0 : MarkLineEnd(w, quint64(at));
}

// Level 2.0: an end mark followed by a blank line, and a page count followed by
// a further comment, are not the end.
quint64 LevelTwoEnd(const CarvedWindow& w)
{
    for (quint64 p = 11; p + 8 <= w.Size();) {
        const qint64 at = w.FindFirst({"%EOF", "Pages: 1"}, p, w.Size());
        if (at < 0)
            return 0;
        p = quint64(at);
        if (w.Is(p, "%EOF", 4)) {
            if (!IsEofMark(w, p)) {
                ++p;
                continue;
            }
            if (w.Is(p + 4, "\r\r", 2) || w.Is(p + 4, "\n\n", 2)) {
                p += 5;
                continue;
            }
            return MarkLineEnd(w, p);
        }
        const quint64 q = p + 8;
        if (w.Is(q, "\n\n", 2)) {
            p += 10;
            continue;
        }
        int percent = -1;
        for (int i = 0; i < 5 && percent < 0; ++i) {
            if (w.At(q + i) == '%')
                percent = i;
        }
        if (percent < 0)
            return p + 11;
        p += 9 + percent;
    }
    return 0;
}

// An Illustrator document names itself in its header comments: lines that
// begin "%AI" or "%%AI" and a version digit (as "%AI5_FileFormat").
bool HasIllustratorComments(const CarvedWindow& w)
{
    const qint64 endComments = FindLineFirst(w, {"%%EndComments"}, 0, w.Size(), nullptr);
    const quint64 to = endComments < 0 ? w.Size() : quint64(endComments);
    for (quint64 p = 0;;) {
        const char* which = nullptr;
        const qint64 at = FindLineFirst(w, {"%%AI", "%AI"}, p, to, &which);
        if (at < 0)
            return false;
        const quint64 digit = quint64(at) + std::strlen(which);
        if (w.At(digit) >= '0' && w.At(digit) <= '9' && (which[1] == '%' || AtLineStart(w, quint64(at))))
            return true;
        p = quint64(at) + 1;
    }
}

} // namespace

bool RawFileSys::CheckPostScript(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, kLevelWindow);
    if (!w.Is(0, "%!PS", 4) || IsEpsf(w) || Stopped())
        return false;
    quint64 length = 0;
    if (w.Is(11, "2.0", 3))
        length = LevelTwoEnd(w);
    else if (w.Is(11, "3.1\r", 4))
        length = FirstEofLineEnd(w, 11);
    else if (w.Is(11, "3.0", 3) || w.Is(12, "3.0", 3))
        length = FirstEofLineEnd(w, 12);
    entry->llSize = length;
    return length != 0;
}

bool RawFileSys::CheckEpsfPostScript(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, kEpsfWindow);
    if (!w.Is(0, "%!Po", 4) || IsEpsf(w) || Stopped())
        return false;
    // The text ends at its first zero byte: a page count past it belongs to
    // what follows on the disk (a cluster's slack, then another file).
    const qint64 zero = w.Find(kZeroByte, 1, 0, w.Size());
    const qint64 at = w.Find("Pages: 1", 8, 0, zero < 0 ? w.Size() : quint64(zero));
    if (at < 0)
        return false;
    entry->llSize = quint64(at) + 10;
    return true;
}

bool RawFileSys::CheckDosEps(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, 2ull * SectorSize());
    if (!w.Is(0, kDosEps, 4))
        return false;
    entry->llSize = static_cast<quint64>(w.U32(20, 0)) + w.U32(24, 0);
    return entry->llSize != 0;
}

bool RawFileSys::CheckEps(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    bPostScriptComment = 0;
    if (Stopped())
        return false;
    const CarvedWindow head(*this, sector, 0, 2ull * SectorSize());
    if (head.Is(0, kDosEps, 4)) {
        const quint64 psOffset = head.U32(4, 0);
        const quint64 psLength = head.U32(8, 0);
        const quint64 tiffOffset = head.U32(20, 0);
        const quint64 tiffLength = head.U32(24, 0);
        const CarvedWindow text(*this, sector, psOffset, 10ull * SectorSize());
        const qint64 at = text.Find("%%Title: ", 9, text.PosOf(psOffset), text.Size());
        if (at >= 0 && !Stopped()) {
            bPostScriptComment = 1;
            const quint64 from = quint64(at) + 9;
            const qint64 end = text.FindFirst({".EPS", ".eps"}, from, from + 128 + 4);
            const quint32 n = end >= 0 ? std::min<quint32>(quint32(end - from), 128) : 128;
            strCarvedTitle = CarvedText(text.Mid(from, n));
        }
        if (psOffset < tiffOffset)
            entry->llSize = tiffOffset + tiffLength;
        else if (psOffset > tiffOffset)
            entry->llSize = psOffset + psLength;
        if (entry->llSize == 0)
            return false;
        EndCarvedTitle(sector);
        return true;
    }
    if (!head.Is(0, "%!PS-Adobe", 10))
        return false;
    if (head.Is(15, "EPSF-3.0", 8)) {
        ReadPostScriptComments(sector, 15);
        const CarvedWindow w(*this, sector, 0, kLongWindow);
        if (Stopped()) {
            entry->llSize = 15;
            return true;
        }
        // The end-of-file line ends the file; a "showpage" may stand anywhere in the program's code.
        entry->llSize = EofLineEnd(w, 15);
        if (entry->llSize == 0) {
            const char* which = nullptr;
            const qint64 at = w.FindFirst({"showpage", "%%EOF"}, 15, w.Size(), &which);
            entry->llSize = at < 0 ? w.Size() - 8 : quint64(at) + (std::strcmp(which, "showpage") == 0 ? 11 : 8);
        }
    } else if (head.Is(15, "EPSF-1.2", 8)) {
        ReadPostScriptComments(sector, 15);
        entry->llSize = kLongWindow;
    } else if (head.Is(15, "EPSF-2.0", 8)) {
        ReadPostScriptComments(sector, 24);
        entry->llSize = FindIllustratorEnd(24, sector);
    } else {
        return false;
    }
    return entry->llSize != 0;
}

bool RawFileSys::CheckIllustratorPs(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow head(*this, sector, 0, 2ull * SectorSize());
    if (!head.Is(0, "%!PS", 4) || IsEpsf(head))
        return false;
    // Other PostScript is left to the plain PostScript type.
    if (!HasIllustratorComments(CarvedWindow(*this, sector, 0, kHeaderWindow)))
        return false;
    ReadPostScriptComments(sector, 15);
    entry->llSize = FindIllustratorEnd(15, sector);
    return true;
}

bool RawFileSys::ReadPostScriptComments(quint64 sector, quint32 offset)
{
    bPostScriptComment = 0;
    const CarvedWindow w(*this, sector, offset, 2ull * SectorSize());
    const quint64 from = w.PosOf(offset);
    if (Stopped() || from + 15 >= w.Size())
        return false;
    const char* which = nullptr;
    const qint64 at = w.FindFirst({"%%Title:", "%%CreationDate:"}, from, w.Size(), &which);
    if (at < 0 || quint64(at) + 15 >= w.Size())
        return false;
    bPostScriptComment = 1;
    QByteArray text;
    if (std::strcmp(which, "%%Title:") == 0) {
        quint64 start = quint64(at) + 9;
        if (w.At(start) == '(')
            ++start;
        const qint64 end = w.FindFirst({"%%", ".EPS", ".eps", ".ai", ".AI"}, start, start + 127 + 4);
        text = w.Mid(start, end >= 0 ? std::min<quint32>(quint32(end - start), 127) : 127);
    } else {
        const quint64 start = quint64(at) + 16;
        const qint64 end = w.Find("%%", 2, start, start + 127 + 2);
        text = w.Mid(start, end >= 0 ? std::min<quint32>(quint32(end - start), 127) : 127);
    }
    strCarvedTitle = CarvedText(text);
    EndCarvedTitle(sector);
    return true;
}

quint32 RawFileSys::FindIllustratorEnd(quint32 offset, quint64 sector)
{
    const CarvedWindow w(*this, sector, offset, kLongWindow);
    if (!w.Read())
        return offset;
    const quint64 size = w.Size();
    const auto result = [&](quint64 p) { return static_cast<quint32>(std::min<quint64>(w.Base() + p, 0xFFFFFFFFu)); };
    quint64 p = w.PosOf(offset) + 14;

    // Front matter: embedded data is skipped by its declared count.
    if (!Stopped()) {
        const char* which = nullptr;
        const qint64 at = FindLineFirst(w, {"%%BeginData", "%%BeginProlog", "%%EOF"}, p, size, &which);
        if (at >= 0 && std::strcmp(which, "%%EOF") == 0)
            return result(quint64(at) + 6);
        if (at >= 0 && std::strcmp(which, "%%BeginData") == 0)
            p = quint64(at) + 12 + 23 + w.Atoi(quint64(at) + 12, 15);
        else if (at >= 0)
            p = quint64(at) + 25;
        else
            p = size;
    }

    // Setup section: gradients hold hex lines that may spell any marker.
    bool setupClosed = false;
    if (!Stopped() && p + 13 < size) {
        const char* which = nullptr;
        const qint64 at = FindLineFirst(w, {"%%BeginSetup", "%%EOF"}, p, size, &which);
        if (at < 0)
            return result(size);
        if (std::strcmp(which, "%%EOF") == 0)
            return result(quint64(at) + 6);
        p = quint64(at) + 13;
        while (p < size && !setupClosed) {
            const qint64 next = FindLineFirst(w, {"%%EndSetup", "Begin_NonPrinting"}, p, size, &which);
            if (next < 0)
                return result(size);
            p = quint64(next);
            if (std::strcmp(which, "%%EndSetup") == 0) {
                p += 11;
                setupClosed = true;
                break;
            }
            p += 18;
            for (;;) {
                const qint64 inner = w.FindFirst({"End_NonPrinting", "_BeginGradient"}, p, size, &which);
                if (inner < 0)
                    return result(size);
                p = quint64(inner);
                if (std::strcmp(which, "End_NonPrinting") == 0) {
                    p += 16;
                    break;
                }
                p += 15;
                for (;;) {
                    const qint64 g = w.FindFirst({"_EndGradient", "<\n"}, p, size, &which);
                    if (g < 0)
                        return result(size);
                    p = quint64(g);
                    if (std::strcmp(which, "_EndGradient") == 0) {
                        p += 13;
                        break;
                    }
                    p += 82;
                    while (p < size && w.At(p) == '\n')
                        p += 81;
                    p -= 79;
                }
            }
        }
        if (w.Is(p, "%%EOF", 5))
            return result(p + 6);
    }
    const qint64 eof = FindLineFirst(w, {"%%EOF"}, p, size, nullptr);
    return eof >= 0 ? result(quint64(eof) + 6) : result(size);
}
