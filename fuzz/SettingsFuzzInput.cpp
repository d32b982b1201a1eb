#include "FuzzInputs.h"
#include "MemorySource.h"

#include "common/PropertyList.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/settings/HeaderFile.h"

#include <QBuffer>

void FuzzHeaderFile(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    if (!source.ok())
        return;
    FileTypeRecord* head = nullptr;
    FileTypeRecord* tail = nullptr;
    ReadHeaderRecords(source.path(), false, size % 2 != 0, &head, &tail);
    auto types = std::make_shared<SelectedFileTypes>();
    for (const FileTypeRecord* r = head; r; r = r->pNext)
        types->records.push_back(*r);
    FreeFileTypeList(&head, &tail);
    // The loaded signatures index the deep scan's table: a sector of the
    // bytes themselves is looked up in it.
    const SignatureTable table(types);
    const quint32 held = quint32(qMin<size_t>(size, 512));
    int at = -1;
    do
        at = table.NextMatch(data, held, at);
    while (at >= 0);
}

void FuzzPropertyList(const uint8_t* data, size_t size)
{
    PropertyList list{QString()};
    if (!list.Parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return;
    for (const QString& key : list.Keys())
        list.Value(key);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    list.Write(out);
    PropertyList again{QString()};
    again.Parse(out.data());
}
