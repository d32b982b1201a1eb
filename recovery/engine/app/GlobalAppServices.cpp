#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/SizeWithUnit.h"

#include "common/ByteOrder.h"
#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/MaskItem.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

using ExtensionTable = std::initializer_list<const char*>;

const ExtensionTable kDocumentExtensions = {
    "MDB", "ACCDB", "PDF", "PS", "CWK", "FM3", "FMT", "WK1", "WK3", "WK4", "DOC", "DOCX",
    "XLS", "XLSX", "PPT", "PPTX", "SDW", "QXD", "QXP", "QBB", "QBW", "WPD", "DOT", "WBK",
    "DOCM", "DOTX", "DOTM", "DOCB", "XLT", "XLM", "XLSM", "XLTX", "XLTM", "XLSB", "XLA", "XLAM",
    "XLL", "XLW", "POT", "PPS", "PPTM", "POTX", "POTM", "PPAM", "PPSX", "PPSM", "SLDX", "SLDM",
    "ADE", "ADP", "MDA", "MDN", "MDT", "MDF", "MDE", "LDB", "AND", "ACCDR", "ACCDT", "ACCDA",
    "MDW", "ACCDE", "LLACCDB", "XPS", "ODT", "OTT", "ODM", "ODS", "OTS", "ODP", "OTP", "ODB"};

const ExtensionTable kEmailExtensions = {
    "EMLX", "PST", "MSG", "EDB", "MBOX", "NSF", "GWI", "EML", "DBX", "DCI", "VCF"};

const ExtensionTable kPhotoExtensions = {
    "NEF", "CRW", "CR2", "ORF", "SR2", "SRF", "K25", "KDC", "DCR", "RAF", "MRW", "PEF",
    "X3F", "JPEG", "JPG", "TIFF", "TIF", "BMP", "GIF", "PNG", "XCF", "PAT", "ARW", "DNG",
    "PSP", "PCT", "RAW", "MOS", "PSD", "EPS", "INDD", "ERF", "FH3", "FH5", "FH7", "FH8",
    "FH9", "FH11", "MCD", "VWX", "MEF", "WP", "CDR", "CPT", "VSD", "DWG", "PGM", "PPM",
    "PCX", "MNG", "MSP", "WMF", "WPG", "EMF", "ANI", "NRW", "TGA", "JP2", "DJVU", "IFF"};

const ExtensionTable kAudioExtensions = {
    "WAV", "AIFF", "RPS", "MIDI", "MID", "M4A", "AU", "OGG", "WMA", "AAC", "RFL", "RNS",
    "RA", "RM", "MP3", "M3D", "CDA", "SND", "AIF", "NRA", "ACD", "AT3", "AMR", "CAF",
    "DSS", "M4R"};

const ExtensionTable kVideoExtensions = {
    "AVI", "WMV", "ASF", "MP4", "MOV", "M4V", "3GP", "MXF", "MKV", "MTS", "DIVX", "OGM",
    "MOI", "VOB", "MPEG", "MPG", "AVS", "DVM", "QT", "ANM", "SMJPEG", "SCR", "FLC", "CLK",
    "FLV", "M4P", "M4B", "SVI", "3G2", "DV", "AJP", "VID", "TOD", "F4V", "MQV", "HDMOV"};

QString ExtensionOf(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

} // namespace

// The value in the unit its size calls for, cut after two decimals.
QString SizeWithUnit(quint64 bytes, int digits)
{
    const double value = bytes >= (1ULL << 30) ? bytes / double(1ULL << 30)
                         : bytes >= (1ULL << 20) ? bytes / double(1ULL << 20)
                                                 : bytes / double(1ULL << 10);
    const QString unit = bytes >= (1ULL << 30) ? GlobalApp::tr(" GB")
                         : bytes >= (1ULL << 20) ? GlobalApp::tr(" MB")
                                                 : GlobalApp::tr(" KB");
    QString text = QStringLiteral("%1").arg(value, 0, 'g', digits);
    // Sizes too large for the digits would turn to exponent notation, which the
    // cut would mangle: they are written out in full, trailing zeros dropped.
    const bool exponent = text.contains(QLatin1Char('e'));
    if (exponent)
        text = QString::number(value, 'f', 6);
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(dot + 3);
    if (exponent) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text + unit;
}

void GlobalApp::UpdateCategoryFlags()
{
    // A deep scan of anything but an optical disc looks for every kind.
    const quint8 all = (!bOpticalSource && bDeepScan) || bRecoverEverything ? 1 : 0;
    bAllCategories = all;
    bDocumentCategory = all || bRecoverDocuments;
    bEmailCategory = all || bRecoverEmails;
    bPhotoCategory = all || bRecoverPhotos;
    bVideoCategory = all || bRecoverVideos;
    bAudioCategory = all || bRecoverAudios;
}

void GlobalApp::FreeExtensionList()
{
    for (ExtensionItem* item = m_pExtensionList; item;) {
        ExtensionItem* next = item->next;
        delete item;
        item = next;
    }
    m_pExtensionList = nullptr;
    m_pExtensionListEnd = nullptr;
}

void GlobalApp::BuildExtensionList()
{
    FreeExtensionList();
    UpdateCategoryFlags();
    if (bAllCategories)
        return;
    const std::pair<quint8, ExtensionTable> categories[] = {
        {bDocumentCategory, kDocumentExtensions}, {bEmailCategory, kEmailExtensions},
        {bPhotoCategory, kPhotoExtensions},       {bAudioCategory, kAudioExtensions},
        {bVideoCategory, kVideoExtensions}};
    for (const auto& [wanted, table] : categories) {
        if (!wanted)
            continue;
        for (const char* extension : table) {
            auto* item = new ExtensionItem();
            std::strncpy(item->extension, extension, sizeof(item->extension) - 1);
            if (m_pExtensionListEnd)
                m_pExtensionListEnd->next = item;
            else
                m_pExtensionList = item;
            m_pExtensionListEnd = item;
        }
    }
}

int GlobalApp::NameLength(const char16_t* name)
{
    int length = 0;
    while (name && length < 255 && name[length])
        ++length;
    return length;
}

bool GlobalApp::IsSameExtension(const QString& first, const QString& second)
{
    return ExtensionOf(first).compare(ExtensionOf(second), Qt::CaseInsensitive) == 0;
}

bool GlobalApp::IsMaskedExtension(const char16_t* name, const MaskItem* list, bool exclude)
{
    if (!list)
        return true;
    const QString fileName = QString::fromUtf16(name, NameLength(name));
    for (const MaskItem* item = list; item; item = item->next)
        if (IsSameExtension(fileName, QString::fromLatin1(item->mask)))
            return !exclude;
    return exclude;
}

void GlobalApp::ConvertHeaderRecord(FileTypeRecord* rec)
{
    // The lengths are 16-bit values in the first two bytes of their fields.
    const char* raw = reinterpret_cast<const char*>(static_cast<StoredFileType*>(rec));
    rec->dwNameLength = ReadBE16(raw + offsetof(StoredFileType, dwNameLength));
    rec->dwExtensionLength = ReadBE16(raw + offsetof(StoredFileType, dwExtensionLength));
    rec->dwSignatureOffset = ReadBE32(raw + offsetof(StoredFileType, dwSignatureOffset));
    rec->dwAverageSizeKB = ReadBE32(raw + offsetof(StoredFileType, dwAverageSizeKB));
}

void GlobalApp::LoadHeaderFile()
{
    ReadHeaderRecords(strHeaderFilePath, bBigEndianHost, false, &m_pFileTypeList, &m_pFileTypeListEnd);
    FreeFileTypeList(&m_pActiveFileTypeList, &m_pActiveFileTypeListEnd);
    for (const FileTypeRecord* rec = m_pFileTypeList; rec; rec = rec->pNext)
        AppendFileTypeCopy(*rec, &m_pActiveFileTypeList, &m_pActiveFileTypeListEnd);
    PublishSelectedFileTypes(*this);
}

QString GlobalApp::GetTotalSizeString(quint64 bytes, quint32 files, quint32 folders)
{
    return tr("Total ") + SizeWithUnit(bytes, 8) + tr(" in ") + QString::number(files) + tr(" file(s)") +
           tr(" in ") + QString::number(folders) + tr(" folder(s)");
}

QString GlobalApp::GetSizeText(quint64 bytes)
{
    return SizeWithUnit(bytes, 4);
}

void GlobalApp::CloseFile(int fd)
{
    ::close(fd);
}
