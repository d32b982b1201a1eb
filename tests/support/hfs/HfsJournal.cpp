/*
 * Lays a journal into an open volume image: each transaction becomes a block list header followed
 * by its blocks, packed one after another behind the journal header's sector. The caller sets the
 * area's offset and size in the layout, and the offsets of lists and blocks are added to it on the
 * way. The journal header goes in last, since its default end is the position reached by the last
 * transaction. Overridden fields change the bytes written and leave the placement as it is.
 */
#include "HfsJournal.h"

#include "HfsTestNodes.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr int kBlockInfoBytes = 16;
constexpr int kJournalHeaderChecksummed = 44;   // magic through jhdr_size
constexpr int kBlockListChecksummed = 32;       // the list header and block_info 0

void Le16(QByteArray* b, int at, quint16 v) { qToLittleEndian(v, b->data() + at); }
void Le32(QByteArray* b, int at, quint32 v) { qToLittleEndian(v, b->data() + at); }
void Le64(QByteArray* b, int at, quint64 v) { qToLittleEndian(v, b->data() + at); }

bool WriteAt(QFile* image, quint64 offset, const QByteArray& bytes)
{
    return image->seek(qint64(offset)) && image->write(bytes) == bytes.size();
}

// One transaction: its block list header followed by the blocks.
QByteArray Transaction(QFile* image, const HfsJournalTransaction& t, quint32 blhdrSize, quint32 sectorSize)
{
    QByteArray blhdr(int(blhdrSize), '\0');
    QByteArray blocks;
    for (int i = 0; i < t.blocks.size(); ++i) {
        const HfsJournalBlock& b = t.blocks[i];
        QByteArray data = b.data;
        // The source is read from the image itself, so the volume must be complete before this
        // runs. The resize below pads a short or failed read with zeros.
        if (data.isEmpty() && image->seek(qint64(b.bnum * sectorSize)))
            data = image->read(b.bsize);
        data.resize(b.bsize, '\0');
        // The first block's entry lies at byte 16 * 2 = 32, the second's at 48.
        const int at = kBlockInfoBytes * (i + 2);   // after the list header and block_info 0
        Le64(&blhdr, at, b.bnum);
        Le32(&blhdr, at + 8, b.bsizeField.value_or(b.bsize));
        blocks += data;
    }
    Le16(&blhdr, 0, t.maxBlocks.value_or(quint16(blhdrSize / kBlockInfoBytes - 1)));
    Le16(&blhdr, 2, t.numBlocks.value_or(quint16(t.blocks.size() + 1)));
    Le32(&blhdr, 4, t.bytesUsed.value_or(quint32(blhdrSize) + quint32(blocks.size())));
    // Computed after the overrides, while the checksum field is still zero, so a list with odd
    // counts still carries a checksum that fits its bytes.
    Le32(&blhdr, 8, JournalChecksum(blhdr, kBlockListChecksummed));
    return blhdr + blocks;
}

} // namespace

bool WriteJournal(QFile* image, const HfsJournalOptions& options, quint32 sectorSize, HfsJournalLayout* layout,
                  QString* error)
{
    const quint32 blhdrSize = options.blhdrSize;
    quint64 at = sectorSize;   // the transactions follow the journal header's sector
    layout->blockListOffsets.clear();
    layout->blockOffsets.clear();
    for (const HfsJournalTransaction& t : options.transactions) {
        // A 512-byte list header has 32 slots of 16 bytes; two are taken, so it holds at most 30
        // blocks.
        if (kBlockInfoBytes * (t.blocks.size() + 2) > int(blhdrSize)) {
            *error = QStringLiteral("more journaled blocks than a block list header holds");
            return false;
        }
        const QByteArray bytes = Transaction(image, t, blhdrSize, sectorSize);
        if (at + quint64(bytes.size()) > layout->size) {
            *error = QStringLiteral("the transactions do not fit in the journal");
            return false;
        }
        layout->blockListOffsets.append(layout->offset + at);
        QList<quint64> blocks;
        quint64 data = layout->offset + at + blhdrSize;
        for (const HfsJournalBlock& b : t.blocks) {
            blocks.append(data);
            data += b.bsize;
        }
        layout->blockOffsets.append(blocks);
        if (!WriteAt(image, layout->offset + at, bytes)) {
            *error = image->errorString();
            return false;
        }
        at += quint64(bytes.size());
    }
    QByteArray header = JournalHeader(layout->size);
    header.resize(int(sectorSize), '\0');
    Le64(&header, 8, options.start.value_or(sectorSize));
    Le64(&header, 16, options.end.value_or(at));
    Le32(&header, 32, options.blhdrSizeField.value_or(blhdrSize));
    Le32(&header, 40, options.jhdrSizeField.value_or(sectorSize));
    // The checksum comes after the field at 40, because the 44 bytes it covers include that field.
    Le32(&header, 36, JournalChecksum(header, kJournalHeaderChecksummed));
    if (!WriteAt(image, layout->offset, header)) {
        *error = image->errorString();
        return false;
    }
    return true;
}
