#include "recovery/engine/results/FileCategory.h"

#include "recovery/engine/results/ExtensionPredicates.h"

#include <QHash>

namespace {

struct CategoryList {
    quint32 code;
    std::initializer_list<const char*> extensions;
};

QHash<QString, quint32> BuildCategoryTable()
{
    static const CategoryList lists[] = {
        {kCategoryPhotos,
         {"NEF", "NRW", "CRW", "CR2", "ORF", "SR2", "SRF", "K25", "KDC", "DCR", "RAF", "MRW",
          "PEF", "X3F", "JPEG", "JPG", "TIFF", "TIF", "BMP", "GIF", "PNG", "XCF", "PAT", "PSD",
          "PSP", "EPS", "INDD", "ARW", "DNG", "ERF", "FH3", "FH5", "FH7", "FH8", "FH9", "FH11",
          "MCD", "VWX", "RAW", "TGA", "MEF", "JP2", "MOS", "PGM", "DJVU", "PCT", "IFF", "ANI",
          "EMF", "WPG", "WMF", "MSP", "MNG", "PCX", "PPM", "DWG", "VSD", "CPT", "CDR", "WP"}},
        {kCategoryAudio,
         {"WAV", "MP3", "AIFF", "AIF", "RPS", "MIDI", "MID", "AU", "OGG", "WMA", "RA", "RFL",
          "RNS", "M4A", "RM", "AAC", "NRA", "SND", "ACD", "AT3", "AMR", "CAF", "DSS", "M4R",
          "M3D", "CDA"}},
        {kCategoryVideo,
         {"AVI", "WMV", "MP4", "MOV", "M4V", "3GP", "MKV", "MTS", "DIVX", "OGM", "MOI", "VOB",
          "MPG", "MPEG", "MXF", "M4B", "SVI", "3G2", "DV", "AJP", "VID", "TOD", "F4V", "MQV",
          "HDMOV", "ASF", "AVS", "DVM", "QT", "ANM", "SMJPEG", "SCR", "FLC", "CLK", "FLV",
          "M4P"}},
        {kCategoryDocument,
         {"DOC", "DOCX", "PPT", "PPTX", "XLS", "XLSX", "CWK", "PDF", "QBB", "QXD", "QXP",
          "QBW", "PS", "MDB", "ACCDB", "FM3", "FMT", "WK1", "WK3", "WK4", "SDW", "WPD", "DOT",
          "WBK", "DOCM", "DOTX", "DOTM", "DOCB", "XLT", "XLM", "XLSM", "XLTX", "XLTM", "XLSB",
          "XLA", "XLAM", "XLL", "XLW", "POT", "PPS", "PPTM", "POTX", "POTM", "PPAM", "PPSX",
          "PPSM", "SLDX", "SLDM", "ADE", "ADP", "MDA", "MDN", "MDT", "MDF", "MDE", "LDB",
          "AND", "ACCDR", "ACCDT", "ACCDA", "MDW", "ACCDE", "LLACCDB", "XPS", "ODT", "OTT",
          "ODM", "ODS", "OTS", "ODP", "OTP", "ODB"}},
        {kCategoryText, {"RTF", "TXT"}},
        {kCategoryArchive,
         {"ZIP", "SIT", "SITX", "BZ2", "RAR", "HQX", "7Z", "ARJ", "LZA", "CAB", "RPM", "TAR"}},
        {kCategoryApplications,
         {"FLA", "AI", "SWF", "C", "ICS", "IPHOTO", "SCPT", "MAIL", "HTML", "FP3", "FP5", "FP7",
          "EMLX", "SHW", "ENC", "PLIST", "MUS", "NSF", "PMD", "PTF", "SIB", "DCI", "INDT", "EML",
          "NTF", "PST", "DBX", "MSG", "EDB", "MBOX", "GWI", "VCF"}},
    };
    QHash<QString, quint32> table;
    for (const CategoryList& list : lists)
        for (const char* ext : list.extensions)
            table.insert(QString::fromLatin1(ext), list.code);
    return table;
}

} // namespace

quint32 GetFileCategoryByExtension(QString name)
{
    static const QHash<QString, quint32> table = BuildCategoryTable();
    QString ext;
    if (!LastExtension(name.trimmed(), &ext))
        return kCategoryMiscellaneous;
    return table.value(ext, kCategoryMiscellaneous);
}
