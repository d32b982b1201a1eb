#include "CarvingPass.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/settings/HeaderFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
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
    for (quint64 s = 0; s < sectors;) {
        quint32 got = 0;
        const quint8* bytes = reader.View(s * sectorSize, sectorSize, &got);
        if (!bytes || !SignatureStartsHere(table, bytes, got)) {
            ++s;
            continue;
        }
        // The validators move the reader's window: the dispatch keeps its own copy.
        std::memcpy(sector.data(), bytes, got);
        CarveResult found;
        if (!MatchSignature(raw, table, sector.data(), got, s, &found)) {
            ++s;
            continue;
        }
        CarvedFind f;
        f.sector = s;
        f.length = found.length;
        f.typeId = found.record->bTypeId;
        f.extension = found.extension;
        f.title = found.title;
        FillCarvedEntry(found, qint64(s * sectorSize), &f.entry);
        std::memcpy(f.entry.reserved106, found.dateDigits.constData(), size_t(found.dateDigits.size()));
        finds << f;
        s += found.skipsFile ? std::max<quint64>(1, found.length / sectorSize) : 1;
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

PlacedSamples PlaceSamples(const QString& path, const QList<QByteArray>& samples, quint32 seed, quint32 sectorSize,
                           int roomBehind)
{
    QRandomGenerator gen(seed);
    const auto random = [&](int size) {
        QByteArray bytes(size, 0);
        for (char& c : bytes)
            c = static_cast<char>(gen.generate() & 0xFF);
        return bytes;
    };
    PlacedSamples placed;
    placed.path = path;
    placed.bytes = random(64 * static_cast<int>(sectorSize));
    for (const QByteArray& sample : samples) {
        placed.sectors << static_cast<quint64>(placed.bytes.size()) / sectorSize;
        placed.bytes += sample;
        const int pad = (sectorSize - placed.bytes.size() % sectorSize) % sectorSize;
        placed.bytes += random(pad + static_cast<int>(sectorSize) * static_cast<int>(8 + gen.bounded(32)));
    }
    placed.bytes += RandomBytes(roomBehind, seed);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(placed.bytes);
    return placed;
}

QByteArray RandomBytes(int size, quint32 seed)
{
    QByteArray bytes(size + 4, 0);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes.truncate(size);
    return bytes;
}

PlacedImage PlaceNamedSamples(const QString& path, const QList<QPair<QString, QByteArray>>& samples, quint32 seed,
                              int leadBytes, quint32 minGap, quint32 spread)
{
    constexpr quint32 kSector = 512;
    PlacedImage image;
    image.path = path;
    image.bytes = RandomBytes(leadBytes, seed);
    quint32 gap = seed;
    for (const auto& s : samples) {
        image.sectorOf[s.first] = image.bytes.size() / kSector;
        image.bytes += s.second;
        gap = gap * 1103515245 + 12345;
        const int pad = (kSector - image.bytes.size() % kSector) % kSector + kSector * (minGap + gap % spread);
        image.bytes += RandomBytes(pad, gap);
    }
    QFile out(image.path);
    if (out.open(QIODevice::WriteOnly))
        out.write(image.bytes);
    return image;
}

void SelectWithUserDefinedType(SelectedFileTypes types, const char* extension, const QByteArray& signature,
                               quint32 averageSizeKB)
{
    StoredFileType mine{};
    std::strcpy(mine.Extension, extension);
    mine.bSignatureLength = quint8(signature.size());
    std::memcpy(mine.Signature, signature.constData(), size_t(signature.size()));
    mine.bTypeId = 240;
    mine.dwAverageSizeKB = averageSizeKB;
    types.records.push_back(mine);
    std::atomic_store(&App().m_SelectedFileTypes,
                      SelectedFileTypesPtr(std::make_shared<SelectedFileTypes>(std::move(types))));
}

StoredFileType TypeRecord(quint8 typeId, const QByteArray& sig, quint32 offset, const char* ext, quint32 averageKB)
{
    StoredFileType r;
    std::memset(&r, 0, sizeof(r));
    std::strncpy(r.Extension, ext, sizeof(r.Extension) - 1);
    r.dwSignatureOffset = offset;
    r.bSignatureLength = static_cast<quint8>(sig.size());
    std::memcpy(r.Signature, sig.constData(), std::min<int>(sig.size(), 15));
    r.bTypeId = typeId;
    r.dwAverageSizeKB = averageKB;
    r.bSelected = 1;
    return r;
}

SelectedFileTypesPtr TypesOf(std::initializer_list<StoredFileType> records)
{
    auto types = std::make_shared<SelectedFileTypes>();
    types->records.assign(records);
    return types;
}

SelectedFileTypesPtr ShippedTypes(std::initializer_list<int> typeIds)
{
    const SelectedFileTypesPtr all = FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE));
    if (typeIds.size() == 0)
        return all;
    auto some = std::make_shared<SelectedFileTypes>();
    for (const StoredFileType& r : all->records) {
        if (std::find(typeIds.begin(), typeIds.end(), r.bTypeId) != typeIds.end())
            some->records.push_back(r);
    }
    return some;
}

const CarvedFind* FindAtSector(const QList<CarvedFind>& finds, quint64 sector)
{
    for (const CarvedFind& f : finds) {
        if (f.sector == sector)
            return &f;
    }
    return nullptr;
}

ShippedTypesSelection::ShippedTypesSelection(Scope scope) : m_scope(scope)
{
    GlobalApp& app = App();
    m_saved = std::atomic_load(&app.m_SelectedFileTypes);
    std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
    if (m_scope == RecoverEverything) {
        app.bAllCategories = 1;
        app.bRecoverEverything = 1;
        app.BuildExtensionList();
    }
}

ShippedTypesSelection::~ShippedTypesSelection()
{
    GlobalApp& app = App();
    std::atomic_store(&app.m_SelectedFileTypes, m_saved);
    if (m_scope == RecoverEverything) {
        app.bRecoverEverything = 0;
        app.BuildExtensionList();
    }
}
