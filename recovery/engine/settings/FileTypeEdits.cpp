/*
 * Checks and carries out edits of the file-type list that carving uses. The helpers at the top
 * judge sizes, ids and extensions and build the record of a new type without touching the list.
 * SetAverageSize and RemoveUserFileType change the linked list held by GlobalApp and then rewrite
 * the header file from it.
 */
#include "recovery/engine/settings/FileTypeEdits.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvingTypeTable.h"
#include "recovery/engine/settings/HeaderFile.h"

#include <algorithm>
#include <cstring>

quint64 SizeTextToKB(const QString& text, bool megabytes)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok)
        return 0;
    // Anything this large is out of range anyway; stop before the product wraps.
    const quint64 capped = std::min<quint64>(value, quint64(kMaxAverageSizeKB) + 1);
    // The cap lies one above the limit, so an oversized value still fails IsAverageSizeInRange:
    // 5000000 KB becomes 2097153. A typed 3 in MB gives 3072.
    return megabytes ? capped * 1024 : capped;
}

bool IsAverageSizeInRange(quint64 kb)
{
    return kb >= 1 && kb <= kMaxAverageSizeKB;
}

bool UsesAverageSize(quint32 typeId)
{
    if (typeId >= static_cast<quint32>(kBuiltInCarvingTypes))
        return true;
    // The range check has to come first, since the cast to 8 bits would turn id 261 into 5.
    return CarvingValidatorFor(static_cast<quint8>(typeId)).extra == CarvingExtra::AverageSize;
}

int NextUserTypeId(const GlobalApp& app)
{
    // Only the last record is looked at, so ids must rise along the list. After 255 the next id
    // would be 256, which gives -1.
    const int last = app.m_pFileTypeListEnd ? app.m_pFileTypeListEnd->bTypeId : 0;
    const int id = std::max(last + 1, kFirstUserTypeId);
    return id > 255 ? -1 : id;
}

bool ExtensionExists(const GlobalApp& app, const QString& extension)
{
    const QString wanted = extension.trimmed();
    for (const FileTypeRecord* r = app.m_pFileTypeList; r; r = r->pNext) {
        if (wanted.compare(QString::fromLatin1(r->Extension), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FileTypeRecord MakeUserFileType(const QString& name, const QString& extension, int group,
                                quint32 averageSizeKB, quint32 signatureOffset, const QByteArray& signature)
{
    FileTypeRecord rec{};
    // One byte less than the field is taken, so the zeroed record keeps a closing zero. The
    // signature may fill its field, because bSignatureLength gives its end.
    const QByteArray name8 = name.toLatin1().left(sizeof(rec.Name) - 1);
    const QByteArray extension8 = extension.toLatin1().left(sizeof(rec.Extension) - 1);
    std::memcpy(rec.Name, name8.constData(), name8.size());
    std::memcpy(rec.Extension, extension8.constData(), extension8.size());
    const QByteArray signature8 = signature.left(sizeof(rec.Signature));
    rec.bSignatureLength = static_cast<quint8>(signature8.size());
    std::memcpy(rec.Signature, signature8.constData(), signature8.size());
    rec.dwSignatureOffset = signatureOffset;
    rec.dwAverageSizeKB = averageSizeKB;
    rec.bGroup = static_cast<quint8>(group);
    return rec;
}

namespace {

FileTypeRecord* FindType(FileTypeRecord* from, quint32 typeId, bool userOnly)
{
    for (FileTypeRecord* r = from; r; r = r->pNext) {
        if (r->bTypeId == typeId && (!userOnly || r->bBuiltIn == 0))
            return r;
    }
    return nullptr;
}

} // namespace

HeaderEdit SetAverageSize(GlobalApp& app, quint32 typeId, quint32 sizeKB)
{
    // The search must follow this read, which sets the list pointers anew.
    ReadHeaderRecords(app.strHeaderFilePath, app.bBigEndianHost, true, &app.m_pFileTypeList,
                      &app.m_pFileTypeListEnd);
    FileTypeRecord* rec = FindType(app.m_pFileTypeList, typeId, false);
    if (!rec)
        return HeaderEdit::NotFound;
    // Stored as given: checking the range is up to the caller. The new size stays in the list even
    // when the write fails.
    rec->dwAverageSizeKB = sizeKB;
    return RewriteHeaderFile(app) ? HeaderEdit::Written : HeaderEdit::WriteFailed;
}

HeaderEdit RemoveUserFileType(GlobalApp& app, quint32 typeId)
{
    FileTypeRecord* before = app.m_pFileTypeList;
    // Starting at the second record gives the victim a predecessor to relink, and the loop below
    // is sure to reach it.
    FileTypeRecord* victim = before ? FindType(before->pNext, typeId, true) : nullptr;
    if (!victim)
        return HeaderEdit::NotFound;
    while (before->pNext != victim)
        before = before->pNext;
    before->pNext = victim->pNext;
    if (app.m_pFileTypeListEnd == victim)
        app.m_pFileTypeListEnd = before;
    // Closes the gap in the ids: removing 61 from 60, 61, 62, 63 turns the last two into 61 and
    // 62. It starts from victim->pNext and so must run before the delete.
    for (FileTypeRecord* r = victim->pNext; r; r = r->pNext)
        --r->bTypeId;
    delete victim;
    return RewriteHeaderFile(app) ? HeaderEdit::Written : HeaderEdit::WriteFailed;
}
