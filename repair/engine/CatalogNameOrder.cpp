/*
 * Orders catalog keys by parent ID and then by name, where the compare type selects either case
 * folding or plain UTF-16 unit order. The folding path looks up each unit in a 65536-entry table,
 * expanded once from compact runs, in which 0 marks a unit to skip. The list sort goes through the
 * same name compare as the keys, so both agree on which names are equal.
 */
#include "repair/engine/CatalogNameOrder.h"

#include <algorithm>
#include <array>

namespace {

// The format's case-folding table as runs: every `step`-th unit from `first`
// to `last` folds to itself + `delta`.
struct FoldRun {
    ushort first;
    ushort last;
    ushort step;
    int delta;
};

// For example, 0x0182 to 0x0184 with step 2 maps 0x0182 to 0x0183 and 0x0184 to 0x0185, leaving
// 0x0183 alone.
constexpr FoldRun kFoldRuns[] = {
    {0x0041, 0x005A, 1, 0x20}, {0x00C6, 0x00C6, 1, 0x20}, {0x00D0, 0x00D0, 1, 0x20},
    {0x00D8, 0x00D8, 1, 0x20}, {0x00DE, 0x00DE, 1, 0x20},
    // Latin Extended-A: only the letters that have no decomposition.
    {0x0110, 0x0110, 1, 1}, {0x0126, 0x0126, 1, 1}, {0x0132, 0x0132, 1, 1}, {0x013F, 0x013F, 1, 1},
    {0x0141, 0x0141, 1, 1}, {0x014A, 0x014A, 1, 1}, {0x0152, 0x0152, 1, 1}, {0x0166, 0x0166, 1, 1},
    // Latin Extended-B.
    {0x0181, 0x0181, 1, 0x0253 - 0x0181}, {0x0182, 0x0184, 2, 1}, {0x0186, 0x0186, 1, 0x0254 - 0x0186},
    {0x0187, 0x0187, 1, 1}, {0x0189, 0x018A, 1, 0x0256 - 0x0189}, {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 1, 0x01DD - 0x018E}, {0x018F, 0x018F, 1, 0x0259 - 0x018F},
    {0x0190, 0x0190, 1, 0x025B - 0x0190}, {0x0191, 0x0191, 1, 1}, {0x0193, 0x0193, 1, 0x0260 - 0x0193},
    {0x0194, 0x0194, 1, 0x0263 - 0x0194}, {0x0196, 0x0196, 1, 0x0269 - 0x0196},
    {0x0197, 0x0197, 1, 0x0268 - 0x0197}, {0x0198, 0x0198, 1, 1}, {0x019C, 0x019C, 1, 0x026F - 0x019C},
    {0x019D, 0x019D, 1, 0x0272 - 0x019D}, {0x019F, 0x019F, 1, 0x0275 - 0x019F}, {0x01A2, 0x01A4, 2, 1},
    {0x01A7, 0x01A7, 1, 1}, {0x01A9, 0x01A9, 1, 0x0283 - 0x01A9}, {0x01AC, 0x01AC, 1, 1},
    {0x01AE, 0x01AE, 1, 0x0288 - 0x01AE}, {0x01B1, 0x01B2, 1, 0x028A - 0x01B1}, {0x01B3, 0x01B5, 2, 1},
    {0x01B7, 0x01B7, 1, 0x0292 - 0x01B7}, {0x01B8, 0x01B8, 1, 1}, {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 1, 2}, {0x01C5, 0x01C5, 1, 1}, {0x01C7, 0x01C7, 1, 2}, {0x01C8, 0x01C8, 1, 1},
    {0x01CA, 0x01CA, 1, 2}, {0x01CB, 0x01CB, 1, 1}, {0x01E4, 0x01E4, 1, 1}, {0x01F1, 0x01F1, 1, 2},
    {0x01F2, 0x01F2, 1, 1},
    // Greek (final sigma's slot 0x03A2 stays), Coptic.
    {0x0391, 0x03A1, 1, 0x20}, {0x03A3, 0x03A9, 1, 0x20}, {0x03E2, 0x03EE, 2, 1},
    // Cyrillic: the letters without a decomposition.
    {0x0402, 0x0402, 1, 0x50}, {0x0404, 0x0406, 1, 0x50}, {0x0408, 0x040B, 1, 0x50},
    {0x040F, 0x040F, 1, 0x50}, {0x0410, 0x0418, 1, 0x20}, {0x041A, 0x042F, 1, 0x20},
    {0x0460, 0x0474, 2, 1}, {0x0478, 0x0480, 2, 1}, {0x0490, 0x04BE, 2, 1}, {0x04C3, 0x04C3, 1, 1},
    {0x04C7, 0x04C7, 1, 1}, {0x04CB, 0x04CB, 1, 1},
    // Armenian, Georgian, Roman numerals, fullwidth Latin.
    {0x0531, 0x0556, 1, 0x30}, {0x10A0, 0x10C5, 1, 0x30}, {0x2160, 0x216F, 1, 0x10},
    {0xFF21, 0xFF3A, 1, 0x20},
};

// Units a name compare skips.
constexpr ushort kIgnorable[][2] = {{0x200C, 0x200F}, {0x202A, 0x202E}, {0x206A, 0x206F}, {0xFEFF, 0xFEFF}};

using FoldTable = std::array<ushort, 0x10000>;

FoldTable MakeFoldTable()
{
    FoldTable t{};
    // Units outside the runs fold to themselves. The counter is an int because a ushort would wrap
    // to 0 before reaching 0x10000 and never stop.
    for (int c = 0; c < 0x10000; ++c)
        t[c] = ushort(c);
    for (const FoldRun& r : kFoldRuns)
        for (int c = r.first; c <= r.last; c += r.step)
            t[c] = ushort(c + r.delta);
    for (const auto& range : kIgnorable)
        for (int c = range[0]; c <= range[1]; ++c)
            t[c] = 0;
    // 0 already means both an ignorable unit and the end of a name, so a real NUL unit needs
    // another value; with 0xFFFF it counts in the compare and sorts last.
    t[0] = 0xFFFF;
    return t;
}

const FoldTable& Fold()
{
    // Built on the first call and shared afterwards; initialization of a local static is
    // thread-safe, and the table is const from then on.
    static const FoldTable table = MakeFoldTable();
    return table;
}

// The next folded unit that is not ignorable, 0 at the end of the name.
ushort NextFolded(const FoldTable& fold, const ushort* s, int length, int* i)
{
    while (*i < length) {
        const ushort c = fold[s[(*i)++]];
        if (c != 0)
            return c;
    }
    return 0;
}

} // namespace

int FastUnicodeCompare(const ushort* a, int lengthA, const ushort* b, int lengthB)
{
    const FoldTable& fold = Fold();
    int i = 0, j = 0;
    for (;;) {
        // Each side skips ignorable units on its own, so i and j may drift apart: A, 0x200D, b
        // equals ab. A name that ends first yields 0, below any folded unit, so ab sorts before
        // abc.
        const ushort c1 = NextFolded(fold, a, lengthA, &i);
        const ushort c2 = NextFolded(fold, b, lengthB, &j);
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
        if (c1 == 0)
            return 0;
    }
}

// Compares units, not code points, so a surrogate pair starting with 0xD83D sorts before 0xFF21.
int BinaryUnicodeCompare(const ushort* a, int lengthA, const ushort* b, int lengthB)
{
    const int common = std::min(lengthA, lengthB);
    for (int i = 0; i < common; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

int finderSortWithLocale(const QString& a, const QString& b, quint8 keyCompareType)
{
    const auto* ua = reinterpret_cast<const ushort*>(a.utf16());
    const auto* ub = reinterpret_cast<const ushort*>(b.utf16());
    // Any type other than kBinaryCompare gets the folding compare.
    return keyCompareType == kBinaryCompare ? BinaryUnicodeCompare(ua, int(a.size()), ub, int(b.size()))
                                            : FastUnicodeCompare(ua, int(a.size()), ub, int(b.size()));
}

int CompareCatalogKeys(quint32 parentA, const QString& nameA, quint32 parentB, const QString& nameB,
                       quint8 keyCompareType)
{
    // The parent outweighs the name: parent 2 with name z comes before parent 16 with name a.
    if (parentA != parentB)
        return parentA < parentB ? -1 : 1;
    return finderSortWithLocale(nameA, nameB, keyCompareType);
}

QStringList SortedString_Using_UCASorting(QStringList names, quint8 keyCompareType)
{
    // Stable, so names that compare equal keep their given order: a, B, A becomes a, A, B with
    // folding, but A, B, a in binary order.
    std::stable_sort(names.begin(), names.end(), [keyCompareType](const QString& a, const QString& b) {
        return finderSortWithLocale(a, b, keyCompareType) < 0;
    });
    return names;
}
