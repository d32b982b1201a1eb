#include "recovery/engine/results/FileTypeCatalogue.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/results/ExtensionPredicates.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

namespace {

// Extensions by type index; a space separates the extensions of one type, the
// first one names it. Empty: no type (index 94 stands for "no extension").
const char* const kTypeTable[kTypeIndexCount] = {
    "NEF", "CRW", "CR2", "ORF", "SR2", "K25", "KDC", "DCR", "RAF", "MRW",
    "PEF", "X3F", "JPEG JPG", "TIFF TIF", "BMP", "GIF", "PNG", "XCF", "PAT", "PSD",
    "EPS", "INDD", "ARW", "DNG", "ERF", "FH3", "FH5", "FH7", "FH8", "FH9",
    "FH11", "MCD", "VWX", "WAV", "MP3", "AIFF AIF", "RPS", "MIDI MID", "M4A", "AU",
    "OGG", "WMA", "RFL", "RNS", "", "3GP", "", "ACC", "AVI", "",
    "MP4", "MOV", "MXF", "DOC", "PPT", "XLS", "CWK", "PDF", "QBB", "QXD",
    "QXP", "QBW", "PS", "", "RTF TXT", "ZIP", "SIT", "SITX", "BZ2", "RAR",
    "HQX", "FLA", "AI", "SWF", "C", "ICS", "IPHOTO", "SCPT", "MAIL", "HTML",
    "FP3", "FP5", "FP7", "EMLX", "SHW", "ENC", "PLIST", "MUS", "NSF", "PMD",
    "PTF", "SIB", "NBP", "TAX", "", "PSP", "PCT", "RAW", "MOS", "SRF",
    "RA", "RM", "WMV", "M4V", "MKV", "MTS", "DIVX", "OGM", "MOI", "VOB",
    "", "MPEG MPG", "TGA", "MEF", "JP2", "PGM", "DJVU", "NRA", "SND", "ACD",
    "AT3", "AMR", "CAF", "DSS", "M4B", "SVI", "3G2", "DV", "AJP", "VID",
    "TOD", "F4V", "MQV", "NRW", "WMF", "MSP", "MNG", "PCX", "PPM", "DWG",
    "VSD", "CPT", "CDR", "WP", "M3D", "CDA", "ASF", "AVS", "DVM", "QT",
    "ANM", "SMJPEG", "SCR", "FLC", "CLK", "ANI", "FLV", "M4P", "MDB", "ACCDB",
    "FM3", "FMT", "WK1", "WK3", "WK4", "SDW", "WPD", "DOT", "WBK", "DOCM",
    "DOTX", "DOTM", "DOCB", "XLT", "XLM", "XLSM", "XLTX", "XLTM", "XLSB", "XLA",
    "XLAM", "XLL", "XLW", "POT", "PPS", "PPTM", "POTX", "POTM", "PPAM", "PPSX",
    "PPSM", "SLDX", "SLDM", "ADE", "ADP", "MDA", "MDN", "MDT", "MDF", "MDE",
    "LDB", "AND", "ACCDR", "ACCDE", "LLACCDB", "XPS", "ODT", "OTT", "ODM", "ODS",
    "OTS", "ODP", "OTP", "ODB", "7Z", "ARJ", "LZA", "CAB", "RPM", "TAR",
    "DCI", "INDT", "EML", "NTF", "PST", "DBX", "MSG", "EDB", "MBOX", "GWI",
    "VCF", "MHT", "MHTML", "CHM", "DBF", "CAS", "CBK", "JSP", "ASPX", "PHP",
    "ABD", "QDF", "QSD", "HLP", "DOCX", "PPTX", "XLSX",
};

const char* const kAppendedTypes[kAppendedTypeCount] = {
    "IFF", "ACCDT", "ACCDA", "WPG", "M4R", "MDW", "HDMOV", "EMF"};

// Index 49 produces no code but keeps the name of its neighbour 41.
constexpr quint32 kSecondWmaIndex = 49;


// Slot of each file system within an appended type's four codes.
enum AppendedSlot { HfsSlot = 0, ExFatSlot = 1, NtfsSlot = 2, FatSlot = 3 };

struct TypeRef {
    bool appended;
    quint32 index;  // type index, or appended type number
};

QHash<QString, TypeRef> BuildExtensionMap()
{
    QHash<QString, TypeRef> map;
    for (quint32 i = 0; i < kTypeIndexCount; ++i) {
        const QStringList exts = QString::fromLatin1(kTypeTable[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& e : exts)
            map.insert(e, TypeRef{false, i});
    }
    for (quint32 k = 0; k < kAppendedTypeCount; ++k)
        map.insert(QString::fromLatin1(kAppendedTypes[k]), TypeRef{true, k});
    return map;
}

const QHash<QString, TypeRef>& ExtensionMap()
{
    static const QHash<QString, TypeRef> map = BuildExtensionMap();
    return map;
}

// An entry of no known kind counts as HFS's.
TypeGroup GroupOf(int fileSystemCode)
{
    const FileSystemRow* row = FileSystems::ByEntry(quint8(fileSystemCode));
    return row ? row->typeGroup : kHfsTypes;
}

const quint32 kGroupBase[] = {kHfsTypeBase, kFatTypeBase, kNtfsTypeBase, kExFatTypeBase};
const AppendedSlot kGroupSlot[] = {HfsSlot, FatSlot, NtfsSlot, ExFatSlot};
const int kGroupFileSystem[] = {kEntryHfs, kEntryFat, kEntryNtfs, kEntryExFat};

QString Translated(const char* text)
{
    return QCoreApplication::translate("ScanResults", text);
}

QString GroupSuffix(TypeGroup group)
{
    static const char* const kSuffix[] = {QT_TRANSLATE_NOOP("ScanResults", "(HFS+)"),
                                          QT_TRANSLATE_NOOP("ScanResults", "(FAT32)"),
                                          QT_TRANSLATE_NOOP("ScanResults", "(NTFS)"),
                                          QT_TRANSLATE_NOOP("ScanResults", "(ExFAT)")};
    return Translated(kSuffix[group]);
}

// Names the codes of the two fixed blocks; false for any other code.
bool BlockTypeName(quint32 code, QString* name, TypeGroup* group)
{
    if (code >= kHfsTypeBase && code < kAppendedTypeBase) {
        const quint32 offset = code - kHfsTypeBase;
        const quint32 index = offset % kTypeIndexCount;
        *group = TypeGroup(offset / kTypeIndexCount);
        if (index == kNoExtensionIndex) {
            *name = Translated("NO EXTENSION FILES");
            return true;
        }
        if (index == kSecondWmaIndex) {
            *name = QStringLiteral("WMA");
            return true;
        }
        *name = QString::fromLatin1(kTypeTable[index]).section(QLatin1Char(' '), 0, 0);
        return !name->isEmpty();
    }
    if (code >= kAppendedTypeBase && code < kAppendedTypeBase + 4 * kAppendedTypeCount) {
        const quint32 offset = code - kAppendedTypeBase;
        static const TypeGroup bySlot[] = {kHfsTypes, kExFatTypes, kNtfsTypes, kFatTypes};
        *group = bySlot[offset % 4];
        *name = QString::fromLatin1(kAppendedTypes[offset / 4]);
        return true;
    }
    return false;
}

struct RunTimePool {
    QHash<QString, quint32>* table;
    QString suffix;
    int fileSystem;
};

// The run-time pool whose range (bottom open, top closed) holds the code.
bool PoolOfCode(quint32 code, RunTimePool* pool)
{
    GlobalApp& app = App();
    if (code > kRunTimeCodeFloor && code <= kHfsCodeStart)
        *pool = {&app.m_hashTypeNameA, Translated("(HFS+)"), kEntryHfs};
    else if (code > kHfsCodeStart && code <= kFatCodeStart)
        *pool = {&app.m_hashTypeNameB, Translated("(FAT32+)"), kEntryFat};
    else if (code > kFatCodeStart && code <= kExFatCodeStart)
        *pool = {&app.m_hashTypeNameC, Translated("(ExFAT)"), kEntryExFat};
    else if (code > kExFatCodeStart && code <= kNtfsCodeStart)
        *pool = {&app.m_hashTypeNameD, Translated("(NTFS)"), kEntryNtfs};
    else
        return false;
    return true;
}

QString RegisteredName(const QHash<QString, quint32>& table, quint32 code)
{
    QMutexLocker lock(&RunTimeCodeLock());
    const QString text = table.key(code);
    return text.isEmpty() ? Translated("OTHER FILES") : text;
}

// Names carry their file system after a deep scan of anything but a disc.
bool FileSystemMode()
{
    return App().bDeepScanSwitch && !App().bOpticalSource;
}

} // namespace

QMutex& RunTimeCodeLock()
{
    static QMutex lock;
    return lock;
}

FileTypeCatalogue::FileTypeCatalogue()
{
    ResetCodeCounters();
}

void FileTypeCatalogue::ResetCodeCounters()
{
    QMutexLocker lock(&RunTimeCodeLock());
    nLastCodeHfs = kHfsCodeStart;
    nLastCodeFat = kFatCodeStart;
    nLastCodeExFat = kExFatCodeStart;
    nLastCodeNtfs = kNtfsCodeStart;
}

quint32 FileTypeCatalogue::GetFileTypeCodeByExtension(QString name, int fileSystemCode)
{
    QString ext;
    if (!LastExtension(name.trimmed(), &ext))
        return kGroupBase[GroupOf(fileSystemCode)] + kNoExtensionIndex;

    const GlobalApp& app = App();
    const bool hfsOnly = app.bQuickScan || app.bOpticalSource;
    const TypeGroup group = hfsOnly ? kHfsTypes : GroupOf(fileSystemCode);
    const auto it = ExtensionMap().constFind(ext);
    if (it != ExtensionMap().constEnd()) {
        if (it->appended)
            return kAppendedTypeBase + 4 * it->index + kGroupSlot[group];
        return kGroupBase[group] + it->index;
    }
    return RunTimeCode(ext, fileSystemCode, hfsOnly);
}

quint32 FileTypeCatalogue::RunTimeCode(const QString& ext, int fileSystemCode, bool hfsOnly)
{
    GlobalApp& app = App();
    QHash<QString, quint32>* const tables[] = {&app.m_hashTypeNameA, &app.m_hashTypeNameB, &app.m_hashTypeNameD,
                                              &app.m_hashTypeNameC};
    quint32* const counters[] = {&nLastCodeHfs, &nLastCodeFat, &nLastCodeNtfs, &nLastCodeExFat};
    const TypeGroup group = hfsOnly ? kHfsTypes : GroupOf(fileSystemCode);
    QHash<QString, quint32>* table = tables[group];
    quint32* counter = counters[group];
    QMutexLocker lock(&RunTimeCodeLock());
    quint32& code = (*table)[ext];
    if (code == 0)
        code = --*counter;
    return code;
}

QString FileTypeCatalogue::GetFileTypeNameWithFileSystem(quint32 code) const
{
    QString name;
    TypeGroup group;
    const bool fsMode = FileSystemMode();
    if (BlockTypeName(code, &name, &group))
        return fsMode ? name + GroupSuffix(group) : name;
    if (!fsMode)
        return RegisteredName(App().m_hashTypeNameA, code);
    RunTimePool pool;
    if (!PoolOfCode(code, &pool))
        return QString();
    return RegisteredName(*pool.table, code) + pool.suffix;
}

int FileTypeCatalogue::GetFileSystemOfFileType(quint32 code) const
{
    if (!FileSystemMode())
        return 0;
    QString name;
    TypeGroup group;
    if (BlockTypeName(code, &name, &group))
        return kGroupFileSystem[group];
    RunTimePool pool;
    return PoolOfCode(code, &pool) ? pool.fileSystem : 0;
}
