/*
 * Finds which of the selected file types starts at a sector and gathers what is known about the
 * file. SignatureTable works from an index of the signatures, and NextMatch hands out matching
 * records in list order. MatchSignature has built-in types confirmed by their validators, which
 * fill the entry, and ResultOf joins that entry with the title and extension left in RawFileSys.
 * Those members outlast a sector, so PrepareForSector must run before the validators.
 */
#include "recovery/engine/fs/carving/SignatureDispatch.h"

#include "recovery/engine/fs/carving/CarvingTypeTable.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// An empty or oversized signature never matches.
bool Usable(const StoredFileType& r)
{
    return r.bSignatureLength != 0 && r.bSignatureLength <= sizeof(r.Signature);
}

// Groups the records by signature offset, ascending, then by first byte. Records are added in list
// order, so every byFirstByte list ascends too; NextMatch stops early on the strength of both
// orders.
std::shared_ptr<const SignatureTable::Index> BuildIndex(const std::vector<StoredFileType>& records)
{
    auto index = std::make_shared<SignatureTable::Index>();
    std::vector<quint32> offsets;
    for (const StoredFileType& r : records)
        if (Usable(r))
            offsets.push_back(r.dwSignatureOffset);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    index->offsets.resize(offsets.size());
    index->coarse.resize(offsets.size());
    for (size_t k = 0; k < offsets.size(); ++k)
        index->offsets[k].offset = offsets[k];
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const StoredFileType& r = records[i];
        if (!Usable(r))
            continue;
        const size_t k = size_t(std::lower_bound(offsets.begin(), offsets.end(), r.dwSignatureOffset) - offsets.begin());
        SignatureTable::OffsetIndex& o = index->offsets[k];
        o.byFirstByte[r.Signature[0]].push_back(i);
        // One past the furthest byte a signature needs: offset 257 with length 5 gives 262.
        index->reach = std::max<quint64>(index->reach, quint64(r.dwSignatureOffset) + r.bSignatureLength);
        const quint32 first = quint32(r.Signature[0]) << 8;
        // A one-byte signature says nothing about the second byte, so all 256 pairs are marked. FF
        // D8 marks only pair 0xFFD8 and, in the coarse filter with one bit for sixteen pairs,
        // 0xFFD.
        const quint32 from = r.bSignatureLength == 1 ? 0 : r.Signature[1];
        const quint32 to = r.bSignatureLength == 1 ? 255 : r.Signature[1];
        for (quint32 second = from; second <= to; ++second) {
            o.firstTwoBytes.set(first | second);
            index->coarse[k].set((first | second) >> 4);
        }
    }
    return index;
}

// The last types object indexed and its index: the scans of one selection,
// each deep scan and each fuzz input, share it instead of building their own.
std::shared_ptr<const SignatureTable::Index> IndexFor(const SelectedFileTypesPtr& types)
{
    static std::mutex mutex;
    static std::weak_ptr<const SelectedFileTypes> lastTypes;
    static std::shared_ptr<const SignatureTable::Index> lastIndex;
    const std::lock_guard<std::mutex> lock(mutex);
    // The weak pointer does not keep an old selection alive, and yields null once that is gone. So
    // types must not be null here: it would equal an expired pointer and skip the build.
    if (lastTypes.lock() != types) {
        lastIndex = BuildIndex(types->records);
        lastTypes = types;
    }
    return lastIndex;
}

} // namespace

SignatureTable::SignatureTable(SelectedFileTypesPtr types) : m_types(std::move(types))
{
    // IndexFor needs a real object, so a null selection becomes an empty one that matches nothing.
    if (!m_types)
        m_types = std::make_shared<const SelectedFileTypes>();
    m_index = IndexFor(m_types);
}

// Gives the lowest record index above after whose signature matches, or -1. Passing each result
// back in walks all matches: with records 3 and 7 matching, -1 gives 3, 3 gives 7 and 7 gives -1.
int SignatureTable::NextMatch(const quint8* bytes, quint32 held, int after) const
{
    const auto& records = m_types->records;
    int best = INT_MAX;
    const Index& index = *m_index;
    for (size_t k = 0; k < index.offsets.size(); ++k) {
        const OffsetIndex& o = index.offsets[k];
        if (o.offset >= held)
            break;
        // The pair filters only rule offsets out; the full compare below decides. With a single
        // byte left there is no pair to test, yet a one-byte signature can still match.
        if (held - o.offset >= 2) {
            const quint32 two = quint32(bytes[o.offset]) << 8 | bytes[o.offset + 1];
            if (!index.coarse[k].test(two >> 4) || !o.firstTwoBytes.test(two))
                continue;
        }
        for (const int i : o.byFirstByte[bytes[o.offset]]) {
            if (i <= after)
                continue;
            // The list ascends, so nothing further on can beat the match already found at another
            // offset.
            if (i >= best)
                break;
            const StoredFileType& r = records[i];
            if (r.bSignatureLength <= held - o.offset &&
                std::memcmp(bytes + o.offset, r.Signature, r.bSignatureLength) == 0) {
                best = i;
                break;
            }
        }
    }
    return best == INT_MAX ? -1 : best;
}

bool SignatureStartsHere(const SignatureTable& table, const quint8* bytes, quint32 held)
{
    return table.NextMatch(bytes, held, -1) >= 0;
}

namespace {

// What a previous sector's validator may have left behind.
void PrepareForSector(RawFileSys& raw)
{
    raw.strCarvedTitle.clear();
    raw.strCarvedExtension.clear();
    raw.bOle2OfficeKind = 0;
    raw.bOpenXmlOfficeKind = 0;
    raw.bIllustratorPdf = 0;
}

CarveResult ResultOf(const StoredFileType& record, const tagNTDIR& entry, const RawFileSys& raw, quint8 skip)
{
    CarveResult found;
    // Points at the table's own record, so the result must not outlive the table's records.
    found.record = &record;
    const QString extension = FoundExtension(record, raw);
    const int zero = extension.indexOf(QChar(0));
    found.extension = zero < 0 ? extension : extension.left(zero);
    found.title = raw.strCarvedTitle;
    found.length = entry.llSize;
    found.createDate = entry.dwCreateDate;
    found.createTime = entry.dwCreateTime;
    const char* digits = reinterpret_cast<const char*>(entry.reserved106);
    found.dateDigits = QByteArray(digits, int(strnlen(digits, 32)));
    found.image1Offset = entry.dwImage1Offset;
    found.image1Length = entry.dwImage1Length;
    found.image2Offset = entry.dwImage2Offset;
    found.image2Length = entry.dwImage2Length;
    found.cameraMovie = (entry.bFlags2 & 0x10) != 0;
    found.cameraModel = entry.bCameraModel;
    found.skipsFile = skip != 0;
    return found;
}

} // namespace

// Takes the first matching record that is accepted, in list order, and writes *found only when
// returning true. With ByCaller, a user type is taken on its signature alone and its length is
// left for the caller to settle.
bool MatchSignature(RawFileSys& raw, const SignatureTable& table, const quint8* bytes, quint32 held,
                    quint64 sector, CarveResult* found, UserTypeSizing sizing)
{
    PrepareForSector(raw);
    int i = table.NextMatch(bytes, held, -1);
    if (i < 0)
        return false;
    // A refusing validator may leave the skip flag set for the next record.
    tagNTDIR entry{};
    quint8 skip = 0;
    for (; i >= 0; i = table.NextMatch(bytes, held, i)) {
        const StoredFileType& record = table.Records()[i];
        CarvingCall call;
        call.skip = &skip;
        call.averageSizeKB = record.dwAverageSizeKB;
        bool accepted = false;
        if (record.bTypeId >= kBuiltInCarvingTypes) {
            if (sizing == UserTypeSizing::ByCaller) {
                *found = ResultOf(record, tagNTDIR{}, raw, 0);
                return true;
            }
            accepted = RawFileSys::SetAverageSize(&entry, record.dwAverageSizeKB);
        } else {
            accepted = CarvingValidatorFor(record.bTypeId).Run(raw, &entry, sector, call);
        }
        if (!accepted)
            continue;
        // A length stated by the file, or a type's average, may reach past the source's end.
        entry.llSize = std::min<quint64>(entry.llSize, raw.BytesFrom(sector));
        // An accepted record with no bytes left to it ends the search; later records are not
        // tried.
        if (entry.llSize == 0)
            return false;
        *found = ResultOf(record, entry, raw, skip);
        return true;
    }
    return false;
}

QString FoundExtension(const StoredFileType& record, const RawFileSys& raw)
{
    // An extension set by a validator wins over the record's own, but still goes through the
    // rewrites below.
    const QString text = !raw.strCarvedExtension.isEmpty()
                             ? raw.strCarvedExtension
                             : QString::fromLatin1(record.Extension, strnlen(record.Extension, sizeof(record.Extension)));
    static const struct {
        const char* listed;
        const char* given;
    } kRewrites[] = {{"JPEG, JPG", "JPEG"}, {"MPEG, MPG", "MPEG"}, {"AIFF, AIF", "AIFF"},
                     {"MIDI, MID", "MIDI"}, {"TIFF, TIF", "TIFF"}};
    for (const auto& r : kRewrites) {
        if (text == QLatin1String(r.listed))
            return QLatin1String(r.given);
    }
    if (text != QLatin1String("Office"))
        return text;
    // A found Office file always gets a type name: without a kind flag it is
    // taken for a document, without a container flag for the older format.
    const auto kind = [&](const char* ppt, const char* xls, const char* doc) {
        if (raw.bPowerPointDocument)
            return QString::fromLatin1(ppt);
        if (raw.bExcelDocument)
            return QString::fromLatin1(xls);
        return QString::fromLatin1(doc);
    };
    // The newer names need the Open XML flag alone; with both flags set, an Excel file becomes
    // "XLS", not "XLSX".
    if (raw.bOpenXmlOfficeKind && !raw.bOle2OfficeKind)
        return kind("PPTX", "XLSX", "DOCX");
    return kind("PPT", "XLS", "DOC");
}
