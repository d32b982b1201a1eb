#pragma once
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// One file the carving pass found.
struct CarvedFind {
    quint64 sector = 0;
    quint64 length = 0;
    quint8 typeId = 0;
    QString extension;
    QString title;
    StoredNTDIR entry{};
};

// Walks every sector of an image file as a deep scan's carving does: each
// sector whose bytes start a selected signature goes to the dispatch, and a
// find whose validator asks for it is passed over.
QList<CarvedFind> CarveImage(const QString& path, const SelectedFileTypesPtr& types, quint32 sectorSize = 512);

// Every record of a "HeaderFile.cfg", read as the program reads it at start-up.
SelectedFileTypesPtr FileTypesFrom(const QString& headerFile);

// An image file of random bytes with each sample at a sector start and random
// bytes after it; sectors[i] is where samples[i] starts. No find is longer
// than what remains of its source: `roomBehind` random bytes more after the
// last sample leave room for a length that a sample states or a type's average.
struct PlacedSamples {
    QString path;
    QByteArray bytes;
    QList<quint64> sectors;
};
PlacedSamples PlaceSamples(const QString& path, const QList<QByteArray>& samples, quint32 seed,
                           quint32 sectorSize = 512, int roomBehind = 0);

// Bytes drawn from a generator of the seed: the same on every run.
QByteArray RandomBytes(int size, quint32 seed);

// Named samples written one after another at starts of 512-byte sectors amid
// random bytes: leadBytes before the first, and after each the bytes up to the
// next sector start and minGap + (0 .. spread - 1) sectors more.
struct PlacedImage {
    QString path;
    QByteArray bytes;
    QMap<QString, quint64> sectorOf;
};
PlacedImage PlaceNamedSamples(const QString& path, const QList<QPair<QString, QByteArray>>& samples, quint32 seed,
                              int leadBytes, quint32 minGap, quint32 spread);

// Puts the types with one user-defined type added in the application's
// selection: its extension, a signature at the start, type id 240 and an
// average size, as the file-type editor makes one.
void SelectWithUserDefinedType(SelectedFileTypes types, const char* extension, const QByteArray& signature,
                               quint32 averageSizeKB);

// A selected file-type record with a signature at `offset`, as the file-type editor stores one.
StoredFileType TypeRecord(quint8 typeId, const QByteArray& sig, quint32 offset = 0, const char* ext = "EXT",
                          quint32 averageKB = 0);

// A selection of these records, in this order.
SelectedFileTypesPtr TypesOf(std::initializer_list<StoredFileType> records);

// The shipped file-type records, or those of the listed type ids, in their order.
SelectedFileTypesPtr ShippedTypes(std::initializer_list<int> typeIds = {});

// The find that starts at a sector, or null.
const CarvedFind* FindAtSector(const QList<CarvedFind>& finds, quint64 sector);

// Puts the shipped file types in the application's selection while it lives
// and the earlier selection back afterwards. RecoverEverything also turns on
// every category and the saving of every file, as the save tests need.
class ShippedTypesSelection
{
public:
    enum Scope { TypesOnly, RecoverEverything };
    explicit ShippedTypesSelection(Scope scope = TypesOnly);
    ~ShippedTypesSelection();
    ShippedTypesSelection(const ShippedTypesSelection&) = delete;
    ShippedTypesSelection& operator=(const ShippedTypesSelection&) = delete;

private:
    Scope m_scope;
    SelectedFileTypesPtr m_saved;
};
