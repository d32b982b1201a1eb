#include "recovery/engine/settings/HeaderFile.h"

#include "common/StoredRecord.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/FileTypeEdits.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

void AppendNode(FileTypeRecord* node, FileTypeRecord** head, FileTypeRecord** tail)
{
    node->pNext = nullptr;
    node->pPrev = *tail;
    if (*tail)
        (*tail)->pNext = node;
    else
        *head = node;
    *tail = node;
}

// Length of a text that must end inside its field; -1 when it does not.
int TerminatedLength(const char* text, size_t capacity)
{
    const void* nul = std::memchr(text, 0, capacity);
    return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : -1;
}

// False for a record the carvers must not see; clamps the two carried length
// fields to the texts that are really there.
bool CheckFileTypeRecord(FileTypeRecord* rec)
{
    const int nameLength = TerminatedLength(rec->Name, sizeof(rec->Name));
    const int extensionLength = TerminatedLength(rec->Extension, sizeof(rec->Extension));
    if (nameLength < 0 || extensionLength < 0)
        return false;
    const quint32 offset = rec->dwSignatureOffset;
    const quint32 length = rec->bSignatureLength;
    if (length > sizeof(rec->Signature) || offset > kMaxSignatureEnd - length)
        return false;
    const quint32 storedNameLength = rec->dwNameLength;
    const quint32 storedExtensionLength = rec->dwExtensionLength;
    rec->dwNameLength = std::min<quint32>(storedNameLength, nameLength);
    rec->dwExtensionLength = std::min<quint32>(storedExtensionLength, extensionLength);
    return true;
}

} // namespace

QByteArray HeaderRecordBytes(const FileTypeRecord& rec, bool bigEndianHost)
{
    FileTypeRecord copy;
    std::memcpy(static_cast<StoredFileType*>(&copy), static_cast<const StoredFileType*>(&rec),
                sizeof(StoredFileType));
    if (!bigEndianHost)
        GlobalApp::ConvertHeaderRecord(&copy);
    return StoredBytes<StoredFileType>(copy);
}

void FreeFileTypeList(FileTypeRecord** head, FileTypeRecord** tail)
{
    for (FileTypeRecord* r = *head; r;) {
        FileTypeRecord* next = r->pNext;
        delete r;
        r = next;
    }
    *head = nullptr;
    *tail = nullptr;
}

void AppendFileTypeCopy(const FileTypeRecord& rec, FileTypeRecord** head, FileTypeRecord** tail)
{
    auto* copy = new FileTypeRecord();
    std::memcpy(static_cast<StoredFileType*>(copy), static_cast<const StoredFileType*>(&rec),
                sizeof(StoredFileType));
    AppendNode(copy, head, tail);
}

void ReadHeaderRecords(const QString& path, bool bigEndianHost, bool renumber,
                       FileTypeRecord** head, FileTypeRecord** tail)
{
    FreeFileTypeList(head, tail);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    StoredFileType stored;
    for (quint8 position = 0;; ++position) {
        const qint64 got = file.read(reinterpret_cast<char*>(&stored), sizeof(stored));
        if (got != static_cast<qint64>(sizeof(stored)))
            break;
        auto* rec = new FileTypeRecord();
        LoadStoredBytes(reinterpret_cast<const char*>(&stored), sizeof(stored),
                        static_cast<StoredFileType*>(rec));
        if (!bigEndianHost)
            GlobalApp::ConvertHeaderRecord(rec);
        if (!CheckFileTypeRecord(rec)) {
            delete rec;
            continue;
        }
        if (renumber)
            rec->bTypeId = position;
        AppendNode(rec, head, tail);
    }
}

bool AppendHeaderRecord(GlobalApp& app, const FileTypeRecord& fields)
{
    const int id = NextUserTypeId(app);
    if (id < 0)
        return false;
    FileTypeRecord rec{};
    const size_t nameLength = strnlen(fields.Name, sizeof(rec.Name) - 1);
    const size_t extensionLength = strnlen(fields.Extension, sizeof(rec.Extension) - 1);
    std::memcpy(rec.Name, fields.Name, nameLength);
    std::memcpy(rec.Extension, fields.Extension, extensionLength);
    rec.dwNameLength = static_cast<quint32>(nameLength);
    rec.dwExtensionLength = static_cast<quint32>(extensionLength);
    rec.dwSignatureOffset = fields.dwSignatureOffset;
    rec.bSignatureLength = fields.bSignatureLength;
    std::memcpy(rec.Signature, fields.Signature, std::min<size_t>(rec.bSignatureLength, sizeof(rec.Signature)));
    rec.dwAverageSizeKB = fields.dwAverageSizeKB;
    rec.bGroup = fields.bGroup;
    rec.bSelected = 1;
    rec.bReserved313 = 1;
    rec.bTypeId = static_cast<quint8>(id);
    rec.dwHeadFlag = qToLittleEndian<quint32>(1);
    if (!CheckFileTypeRecord(&rec))
        return false;

    // A partial record left at the end would shift the new one and every later
    // append out of step with the 328-byte grid, so it goes first.
    QFile file(app.strHeaderFilePath);
    const QByteArray bytes = HeaderRecordBytes(rec, app.bBigEndianHost);
    bool written = file.open(QIODevice::ReadWrite);
    if (written) {
        const qint64 whole = file.size() - file.size() % bytes.size();
        written = file.resize(whole) && file.seek(whole) && file.write(bytes) == bytes.size();
    }
    file.close();
    app.LoadHeaderFile();
    return written;
}

bool RewriteHeaderFile(GlobalApp& app)
{
    if (!app.m_pFileTypeList)
        return false;
    // A write that fails half-way must not cost the user the types already stored.
    QSaveFile file(app.strHeaderFilePath);
    bool written = file.open(QIODevice::WriteOnly);
    for (const FileTypeRecord* r = app.m_pFileTypeList; written && r; r = r->pNext) {
        const QByteArray bytes = HeaderRecordBytes(*r, app.bBigEndianHost);
        written = file.write(bytes) == bytes.size();
    }
    written = written && file.commit();
    app.LoadHeaderFile();
    return written;
}
