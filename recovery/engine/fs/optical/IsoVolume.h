#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

// One record of a volume's path table.
struct PathTableNode
{
    quint32 dwExtent = 0;
    quint16 wParent = 0;      // directory number of the parent
    quint16 wNumber = 0;      // 1 for the root, counting up
    QString name;
};

// One ISO 9660 volume as a session read it: its descriptor sector as stored
// and the path table decoded from it.
struct VolumeArea
{
    std::array<quint8, 2048> descriptor{};
    std::vector<PathTableNode> pathTable;

    quint8 Type() const { return descriptor[0]; }
    quint32 SpaceSize() const;
    quint16 BlockSize() const;
    quint32 PathTableSize() const;
    quint32 PathTableL() const;
    quint32 PathTableM() const;
    const quint8* RootRecord() const { return descriptor.data() + 156; }
    // The root's extent and length, from the big-endian copies where the
    // little-endian ones are implausible.
    quint32 RootExtent() const;
    quint32 RootLength() const;
    bool HasVolumeData() const;
    // The volume identifier without its padding: UCS-2 for a supplementary
    // (Joliet) volume, 8-bit otherwise.
    QString Label() const;
    void Fill(const quint8* sector);
    void Clear();
};

// The session's El Torito boot record and the first two catalog entries.
struct BootArea
{
    std::array<quint8, 2048> record{};
    quint32 dwCatalog = 0;
    quint8 bMediaType = 0;
    quint32 dwLoadSector = 0;
    QString identification;
};

// A record of the chain of earlier recordings: its first 88 bytes and the
// chain sector it led to (0 when it led nowhere).
struct ChainNode
{
    std::array<quint8, 88> head{};
    quint32 dwFollowed = 0;
};

// The size a boot image has by the catalog's media type (0 when unknown).
quint64 BootImageSize(quint8 mediaType);

// Big-endian UCS-2 text of `length` bytes.
QString Ucs2Text(const quint8* bytes, quint32 length);

// Trailing ";version" and a trailing control character go; the rest stays.
QString CleanIsoName(QString name);

// A directory record's recording date in the machine's local time:
// DDMMYYYY and HHMMSS as decimal numbers; zeros for an impossible date.
void IsoRecordingDate(const quint8* date, quint32* ddmmyyyy, quint32* hhmmss);

// A moment as the machine's local date and time words (as above).
void LocalDateWords(const QDateTime& utc, quint32* ddmmyyyy, quint32* hhmmss);

// The Rock Ridge name of a directory record (all NM entries of its system-use
// area joined); empty when it carries none.
QString RockRidgeName(const quint8* record);
