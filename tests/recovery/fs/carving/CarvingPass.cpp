#include "CarvingPass.h"

#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/SignatureDispatch.h"
#include "recovery/fs/carving/WindowReader.h"
#include "recovery/settings/HeaderFile.h"

#include <QFileInfo>

#include <atomic>
#include <cstring>
#include <vector>

QList<CarvedFind> CarveImage(const QString& path, const SelectedFileTypesPtr& types, quint32 sectorSize)
{
    QList<CarvedFind> finds;
    WindowReader reader(sectorSize);
    if (!reader.Open(path))
        return finds;
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    const SignatureTable table(types);
    const quint64 sectors = static_cast<quint64>(QFileInfo(path).size()) / sectorSize;
    std::vector<quint8> sector(sectorSize);
    tagNTDIR entry;
    for (quint64 s = 0; s < sectors;) {
        quint32 got = 0;
        const quint8* bytes = reader.View(s * sectorSize, sectorSize, &got);
        if (!bytes || !SignatureStartsHere(table, bytes, got)) {
            ++s;
            continue;
        }
        // The validators move the reader's window: the dispatch keeps its own copy.
        std::memcpy(sector.data(), bytes, got);
        quint8 skip = 0;
        SignatureFind find;
        if (!MatchSignature(raw, table, sector.data(), got, s, &entry, &skip, &find)) {
            ++s;
            continue;
        }
        CarvedFind f;
        f.sector = s;
        f.length = entry.llSize;
        f.typeId = find.record->bTypeId;
        f.extension = find.extension;
        f.title = raw.strCarvedTitle;
        f.entry = entry;
        finds << f;
        s += skip ? std::max<quint64>(1, entry.llSize / sectorSize) : 1;
    }
    return finds;
}

SelectedFileTypesPtr FileTypesFrom(const QString& headerFile)
{
    FileTypeRecord* head = nullptr;
    FileTypeRecord* tail = nullptr;
    ReadHeaderRecords(headerFile, QSysInfo::ByteOrder == QSysInfo::BigEndian, false, &head, &tail);
    auto types = std::make_shared<SelectedFileTypes>();
    for (const FileTypeRecord* r = head; r; r = r->pNext)
        types->records.push_back(*r);
    FreeFileTypeList(&head, &tail);
    return types;
}
