#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <memory>

namespace {

// The margin carved beyond a walk that ended without an end-of-file comment.
constexpr quint64 kMargin = 50;
// Walk windows are read this large at least: one system call for many positions.
constexpr quint64 kWalkRead = 1u << 20;
constexpr quint32 kTitleMax = 63;
constexpr quint32 kTitleMin = 4;

// Positions of a candidate file read forward through successive windows.
class PdfCursor
{
public:
    PdfCursor(RawFileSys& raw, quint64 sector) : m_raw(raw), m_sector(sector) {}

    // A window holding `need` bytes from pos, grown for a stream of `stream`
    // bytes; false when nothing at pos can be read.
    bool Hold(quint64 pos, quint64 need, quint64 stream = 0)
    {
        if (m_w && pos >= m_w->Base() && (pos + need <= m_w->Base() + m_w->Held() || m_atEnd))
            return pos < m_w->Base() + m_w->Held();
        const quint64 size = std::max<quint64>({kWalkRead, stream + need, need});
        m_w = std::make_unique<CarvedWindow>(m_raw, m_sector, pos, size);
        m_atEnd = m_w->Held() < std::min<quint64>(size, CarvedWindow::kMaxReadBytes);
        return m_w->Read() && pos < m_w->Base() + m_w->Held();
    }
    bool Is(quint64 pos, const char* text, quint32 n) const { return m_w->Is(m_w->PosOf(pos), text, n); }
    quint8 At(quint64 pos) const { return m_w->At(m_w->PosOf(pos)); }
    QByteArray Mid(quint64 pos, quint32 n) const { return m_w->Mid(m_w->PosOf(pos), n); }
    quint32 Atoi(quint64 pos) const { return m_w->Atoi(m_w->PosOf(pos), 15); }

private:
    RawFileSys& m_raw;
    quint64 m_sector;
    std::unique_ptr<CarvedWindow> m_w;
    bool m_atEnd = false;
};

// The position after the CR, LF or CR LF at pos, if any.
quint64 AfterLineEnd(const PdfCursor& c, quint64 pos)
{
    if (c.At(pos) == '\r')
        ++pos;
    if (c.At(pos) == '\n')
        ++pos;
    return pos;
}

// "/Length1" to "/Length3" give the sizes of an embedded font program, not
// of the stream that follows: skipping by them would miss the file's end.
bool IsFontLength(quint8 next)
{
    return next >= '0' && next <= '9';
}

// The 8-bit title text up to its end mark, at most 63 bytes.
QByteArray TitleAt(const QByteArray& bytes, bool metadataEnds)
{
    int end = std::min<int>(bytes.size(), kTitleMax);
    const int paren = bytes.indexOf(')');
    if (paren >= 0 && paren < end)
        end = paren;
    const int tag = metadataEnds ? bytes.indexOf("</") : -1;
    if (tag >= 0 && tag < end)
        end = tag;
    return bytes.left(end);
}

// YYYYMMDDHHmmSS as MM-DD-YYYY HH-mm-SS.
QString DateText(const QByteArray& d)
{
    const auto part = [&](int from, int n) { return QString::fromLatin1(d.mid(from, n)); };
    return part(4, 2) + '-' + part(6, 2) + '-' + part(0, 4) + ' ' + part(8, 2) + '-' + part(10, 2) + '-' +
           part(12, 2);
}

// The title keyword at a position and the bytes from its first byte to the candidate.
quint32 TitleKeyword(const CarvedWindow& w, quint64 p, bool linearized)
{
    if (w.Is(p, "/Title (", 8))
        return 8;
    if (linearized && w.Is(p, ":Title", 6))
        return 6;
    if (w.Is(p, "Title", 5))
        return 5;
    return 0;
}

} // namespace

bool RawFileSys::CheckPdf(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const quint32 s = SectorSize();
    const CarvedWindow header(*this, sector, 0, 4ull * s, s);
    if (!header.Is(0, "%PDF", 4))
        return false;
    if (!bIllustratorPdf && header.Find("/Metadata", 9, 0, 1023 + 9) >= 0)
        return false;

    // The first search: a linearization dictionary or the first stream.
    const quint64 searchEnd = 13 + static_cast<quint64>(s) * 2048;
    const CarvedWindow first(*this, sector, 0, searchEnd + 12);
    qint64 linearized = first.Find("/Linearized", 11, 13, searchEnd + 10);
    qint64 stream = first.Find("/Length", 7, 13, linearized >= 0 ? quint64(linearized) + 7 : searchEnd + 6);
    while (stream >= 0 && IsFontLength(first.At(quint64(stream) + 7)))
        stream = first.Find("/Length", 7, quint64(stream) + 1, linearized >= 0 ? quint64(linearized) + 7 : searchEnd + 6);
    if (stream >= 0)
        linearized = -1;
    quint64 length = 0;
    if (Stopped() || !first.Read()) {
        if (!bIllustratorPdf)
            return false;
        length = 13 + kMargin;
    } else if (linearized < 0 && stream < 0) {
        length = searchEnd + kMargin;
    } else if (stream >= 0) {
        PdfWalkEnd how = PdfWalkEnd::AtEof;
        length = PdfStreamWalk(sector, quint64(stream), true, &how);
    } else {
        length = PdfLinearizedTail(sector, first, quint64(linearized));
    }

    if (bIllustratorPdf) {
        m_PdfLength = static_cast<quint32>(std::min<quint64>(length, 0xFFFFFFFFu));
        return false;
    }
    EndCarvedTitle(sector);
    entry->llSize = length;
    return true;
}

quint64 RawFileSys::PdfLinearizedTail(quint64 sector, const CarvedWindow& first, quint64)
{
    const quint32 s = SectorSize();
    // The dictionary lies in the file's first two sectors.
    const quint64 dictEnd = std::min<quint64>(2ull * s, first.Size());
    quint64 h = 0, t = 0, l = 0;
    bool haveH = false, haveT = false, haveL = false;
    quint64 p = 12;
    quint64 afterL = 0;
    for (quint64 pos = 12; pos + 3 <= dictEnd && !(haveH && haveT && haveL); ++pos) {
        if (haveL)
            ++afterL;
        if (first.Is(pos, "/H", 2)) {
            h = first.Atoi(pos + 3, 15);
            haveH = true;
        } else if (first.Is(pos, "/T", 2)) {
            t = first.Atoi(pos + 3, 15);
            haveT = true;
        } else if (first.Is(pos, "/L ", 3)) {
            l = first.Atoi(pos + 3, 15);
            haveL = true;
            p = l;
        } else {
            continue;
        }
        pos += 2;
    }
    if (!haveL)
        return dictEnd + kMargin;
    quint64 firstEntry = t;
    if (haveH && haveT) {
        firstEntry = t - h - h / 2;
        if (l > 80ull * s && t >= 60ull * s)
            firstEntry -= 20ull * s;
        p = l;
    } else {
        p = l + afterL;
    }

    // The title near the first cross-reference entry.
    const quint64 titleBytes = l < 8ull * s    ? 2ull * s
                               : l < 50ull * s  ? 4ull * s
                               : l < 100ull * s ? 21ull * s
                               : l < 200ull * s ? 50ull * s
                                                : 100ull * s;
    const CarvedWindow tw(*this, sector, firstEntry, titleBytes);
    if (!tw.Read())
        return p + kMargin;
    QString date;
    QString title;
    for (quint64 pos = tw.PosOf(firstEntry); pos + 18 <= tw.Size() && title.isEmpty() && !Stopped(); ++pos) {
        const quint32 key = TitleKeyword(tw, pos, true);
        if (key) {
            quint64 start = pos + key;
            if (tw.At(start) == '(')
                ++start;
            if (start + 128 > tw.Size())
                break;
            const QByteArray text = TitleAt(tw.Mid(start, 128), true);
            if (text.size() >= int(kTitleMin))
                title = CarvedText(text);
            pos = start + static_cast<quint64>(text.size()) - 1;
            continue;
        }
        const bool withD = tw.Is(pos, "/CreationDate (D:", 17);
        if (withD || tw.Is(pos, "/CreationDate (", 15)) {
            if (pos + 17 + 32 > tw.Size())
                break;
            date = DateText(tw.Mid(pos + 17, 32));
        }
    }
    strCarvedTitle = !title.isEmpty() ? title : date;

    // The tail: incremental updates follow the linearized length; the file
    // ends with the last update whose end-of-file comment was reached.
    quint64 end = l;
    PdfCursor c(*this, sector);
    quint32 without = 0;
    for (p = l;;) {
        if (Stopped() || !c.Hold(p, 8))
            return end;
        if (!c.Is(p, "obj", 3)) {
            if (without == 50)
                return end;
            ++without;
            ++p;
            continue;
        }
        p += 3;
        // An object that is no dictionary is walked from its keyword on.
        quint64 open = p;
        for (quint64 i = 0; i < 5 && open == p; ++i) {
            if (c.Is(p + i, "<<", 2))
                open = p + i + 2;
        }
        PdfWalkEnd how = PdfWalkEnd::AtEof;
        p = PdfStreamWalk(sector, open, false, &how);
        if (how != PdfWalkEnd::AtEof)
            return end;
        end = p;
        without = 0;
    }
}

quint64 RawFileSys::PdfStreamWalk(quint64 sector, quint64 p, bool titles, PdfWalkEnd* how)
{
    const quint32 s = SectorSize();
    const quint64 limit = static_cast<quint64>(s) * 2048;
    const quint32 need = titles ? 18 : 8;
    PdfCursor c(*this, sector);
    bool titleTaken = false;
    bool dateTaken = false;
    bool datePassed = false;
    quint64 lastStream = 0;
    quint64 tested = 0;
    for (;;) {
        if (Stopped() || !c.Hold(p, need, lastStream)) {
            *how = PdfWalkEnd::Stopped;
            return p + kMargin;
        }
        if (c.Is(p, "/Length", 7) && !IsFontLength(c.At(p + 7))) {
            if (!c.Hold(p, 8 + 15, lastStream)) {
                p += 8;
                continue;
            }
            lastStream = c.Atoi(p + 8);
            p += 13 + lastStream;
            tested = 0;
            continue;
        }
        if (titles && !titleTaken) {
            quint32 key = 0;
            if (c.Is(p, "/Title (", 8))
                key = 8;
            else if (c.Is(p, "Title", 5))
                key = 5;
            if (key) {
                quint64 start = p + key;
                if (c.At(start) == '(')
                    ++start;
                c.Hold(p, start - p + 128);
                const QByteArray text = TitleAt(c.Mid(start, 128), false);
                if (text.size() >= int(kTitleMin)) {
                    strCarvedTitle = CarvedText(text);
                    titleTaken = true;
                }
                tested += start - p;
                p = start;
                continue;
            }
            if (!dateTaken && !datePassed && c.Is(p, "/CreationDate (", 15)) {
                if (c.Hold(p, 17 + 32) && c.Mid(p + 17, 32).size() == 32) {
                    strCarvedTitle = DateText(c.Mid(p + 17, 32));
                    dateTaken = true;
                    p += 31;
                } else {
                    datePassed = true;
                    ++p;
                }
                continue;
            }
        }
        if (c.Is(p, "%%EOF", 5)) {
            *how = PdfWalkEnd::AtEof;
            return AfterLineEnd(c, p + 5);
        }
        if (++tested >= limit) {
            *how = PdfWalkEnd::Limit;
            return p + kMargin;
        }
        ++p;
    }
}

bool RawFileSys::CheckIllustratorPdf(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    bIllustratorPdf = 0;
    const quint32 s = SectorSize();
    const CarvedWindow header(*this, sector, 0, 4ull * s, s);
    if (!header.Read())
        return false;
    if (header.Is(0, "%PDF", 4) && !Stopped()) {
        const qint64 at = header.Find("/Metadata", 9, 0, s - 10 + 9);
        if (at < 0 || at > 1024)
            return false;
        bIllustratorPdf = 1;
    }
    const bool found = CheckPdf(entry, sector);
    if (!bIllustratorPdf)
        return found;
    entry->llSize = m_PdfLength;
    EndCarvedTitle(sector);
    return m_PdfLength != 0;
}
