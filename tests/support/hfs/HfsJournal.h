#pragma once
#include "common/HfsJournalChecksum.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class QFile;

// The journal of an HFS Plus volume as the published format has it: a journal
// info block (big-endian) and, in the journal area, a journal header and block
// list headers (host order, little-endian here). Every field a reader checks can
// be set to a hostile value.

// One journaled block. With no data the builder copies bsize bytes of the
// finished volume from bnum (in journal sectors of jhdr_size bytes) on: {0,
// blockSize} is a copy of allocation block 0, {1024 / sectorSize, sectorSize}
// one of the volume header's sector.
struct HfsJournalBlock {
    quint64 bnum = 0;
    quint32 bsize = 0;
    QByteArray data;                       // exactly bsize bytes when given
    std::optional<quint32> bsizeField;     // written instead of bsize
};

struct HfsJournalTransaction {
    QList<HfsJournalBlock> blocks;
    std::optional<quint16> maxBlocks;      // default: blhdrSize / 16 - 1 (1023 for 16 KiB)
    std::optional<quint16> numBlocks;      // default: blocks + 1 (block_info 0 links the list)
    std::optional<quint32> bytesUsed;      // default: blhdrSize + the blocks' sizes
};

struct HfsJournalOptions {
    quint32 size = 512 * 1024;             // bytes of the journal area, whole allocation blocks
    quint32 blhdrSize = 16384;             // a multiple of the sector size
    QList<HfsJournalTransaction> transactions;   // written one after the other, oldest first
    std::optional<quint64> start, end;     // journal header fields; default: the transactions' span
    std::optional<quint32> blhdrSizeField; // written into the journal header instead of blhdrSize
    std::optional<quint32> jhdrSizeField;  // the same for jhdr_size (default: the sector size)
    quint32 infoFlags = 1;                 // journal info block flags: in this file system
};

// Where the journal went, in bytes from the volume's start.
struct HfsJournalLayout {
    quint32 infoBlock = 0;                 // allocation block of the journal info block
    quint64 infoBlockOffset = 0;
    quint64 offset = 0;                    // the journal header
    quint64 size = 0;
    QList<quint64> blockListOffsets;       // each transaction's block list header
    QList<QList<quint64>> blockOffsets;    // each transaction's journaled blocks
};

// Writes the journal header and the transactions into an image at
// layout.offset (the image's own bytes are the source of blocks that carry no
// data), filling in the offsets; false with a reason when they do not fit.
bool WriteJournal(QFile* image, const HfsJournalOptions& options, quint32 sectorSize,
                  HfsJournalLayout* layout, QString* error);
