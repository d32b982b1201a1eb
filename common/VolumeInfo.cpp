/*
 * Turns the text of diskutil info into a VolumeInfoFacts, one line at a time. ParseVolumeInfo
 * picks the branch by label and uses the helpers to read the value. Several labels write the same
 * flag, so the order of the lines can decide the result, and a label below the first readable size
 * line has no effect.
 */
#include "common/VolumeInfo.h"

#include "common/DiskToolText.h"

namespace {

bool Has(const QString& text, const char* word)
{
    return text.contains(QLatin1String(word), Qt::CaseInsensitive);
}

// The part after the first ": ", double blanks removed.
QString SecondPart(const QString& line)
{
    return ValueAfter(line, QStringLiteral(": ")).remove(QStringLiteral("  ")).trimmed();
}

// Without a known word the kind passed in is returned, so a later unknown personality does not
// erase one found before. "MS-DOS FAT32" gives Fat.
int KindOf(const QString& personality, int kind)
{
    static const struct { const char* word; int kind; } kKinds[] = {
        {"HFS+", VolumeInfoFacts::HfsPlus}, {"FAT32", VolumeInfoFacts::Fat}, {"ExFAT", VolumeInfoFacts::Exfat},
        {"NTFS", VolumeInfoFacts::Ntfs},    {"APFS", VolumeInfoFacts::Apfs},
    };
    for (const auto& k : kKinds)
        if (Has(personality, k.word))
            return k.kind;
    return kind;
}

// "Total Size: 500.1 GB (500107862016 Bytes) ..." and "Volume Total Space: ..."
// carry the byte count in the bracket; false when the line has none.
bool ReadSize(const QString& line, qint64* size)
{
    const bool volumeSpace = line.contains(QLatin1String("Volume Total Space:"));
    const QStringList p = BlankParts(line);
    // Split at blanks, "Total Size: 500.1 GB (500107862016 Bytes)" has the count at index 4 and
    // its unit at 5; the extra word in "Volume Total Space:" moves both up by one.
    const int at = volumeSpace ? 5 : 4;
    if (p.size() <= at + 1 || !Has(QString(p[at + 1]).remove(QLatin1Char(')')), volumeSpace ? "Bytes" : "B"))
        return false;
    // A count that cannot be read or is not positive becomes 0 but still returns true, which makes
    // the caller mark the volume as system and stop.
    bool ok = false;
    const qint64 v = QString(p[at]).remove(QLatin1Char('(')).toLongLong(&ok);
    *size = ok && v > 0 ? v : 0;
    return true;
}

} // namespace

VolumeInfoFacts ParseVolumeInfo(const QStringList& lines)
{
    VolumeInfoFacts f;
    const QString noFs = QStringLiteral("Not applicable (no file system)");
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("Volume Name:"))) {
            if (Has(WithoutLabel(line, QStringLiteral("Volume Name:")), "Not applicable (no file system)"))
                f.noFileSystem = true;
            f.name = SecondPart(line);
        } else if (line.contains(QLatin1String("Mount Point:"))) {
            f.mountPoint = WithoutLabel(line, QStringLiteral("Mount Point:"));
            f.root = f.mountPoint == QLatin1String("/");
            if (f.mountPoint.startsWith(QLatin1String("/private/var/"), Qt::CaseInsensitive))
                f.system = true;
        } else if (line.contains(QLatin1String("Mounted:"))) {
            const QString v = WithoutLabel(line, QStringLiteral("Mounted:"));
            if (v.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
                f.mounted = false;
            if (v.contains(noFs, Qt::CaseInsensitive))
                f.noFileSystem = true;
        } else if (line.contains(QLatin1String("Partition Type:"))) {
            const QString v = SecondPart(line);
            // AppendToolVolume turns noFileSystem into bHidden. For a CoreStorage partition the
            // flag is cleared again if a name or mounted line above has set it, so the volume is
            // not hidden.
            if (Has(v, "Apple_Boot"))
                f.noFileSystem = true;
            else if (Has(v, "EFI"))
                f.system = true;
            else if (Has(v, "Apple_CoreStorage"))
                f.noFileSystem = false;
        } else if (line.contains(QLatin1String("File System Personality:"))) {
            f.kind = KindOf(SecondPart(line), f.kind);
        } else if (line.contains(QLatin1String("Total Size:")) || line.contains(QLatin1String("Volume Total Space:"))) {
            if (ReadSize(line, &f.sizeBytes)) {
                if (f.sizeBytes == 0)
                    f.system = true;
                break;
            }
        } else if (line.contains(QLatin1String("Ejectable: "))) {
            // Yes and No both overwrite the flag: "Ejectable: No" below a USB protocol line clears
            // it, while a USB line further down sets it again.
            const QString v = SecondPart(line);
            if (v.contains(QLatin1String("Yes")))
                f.external = true;
            else if (v.contains(QLatin1String("No")))
                f.external = false;
        } else if (line.contains(QLatin1String("Protocol: "))) {
            if (SecondPart(line).contains(QLatin1String("USB")))
                f.external = true;
        }
    }
    return f;
}
