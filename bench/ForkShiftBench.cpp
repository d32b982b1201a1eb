// The fork allocation after a one-block shift: each one-extent file's start
// moved one block down, then each one block up, one at a time, on a copy of an HFS Plus volume, then
// the rebuild pass up to its new catalog. Prints, over the cases where the
// moved extent meets another file's blocks, how many cut a file that did not
// move (data the damaged volume still held) and how many emptied the moved
// file although only part of its extent was contested.
// Usage: mendora_fork_shift_bench IMAGE WORK_FOLDER
#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "repair/engine/RebuildThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>

namespace {

struct OneExtent {
    qint64 at;   // image byte of the fork's first start block
    quint32 id, start, blocks;
};

// The one-extent data forks of the catalog's leaves (a catalog of one extent).
QList<OneExtent> OneExtentFiles(const QByteArray& image)
{
    QList<OneExtent> out;
    const auto* b = reinterpret_cast<const uchar*>(image.constData());
    const quint32 blockSize = ReadBE32(b + 1024 + 40);
    const qint64 catalog = qint64(ReadBE32(b + 1024 + 272 + 16)) * blockSize;
    const quint32 nodeSize = ReadBE16(b + catalog + 32);
    for (quint32 n = ReadBE32(b + catalog + 24); n != 0;) {
        const qint64 node = catalog + qint64(n) * nodeSize;
        if (node + nodeSize > image.size())
            break;
        for (int i = 0; i < ReadBE16(b + node + 10); ++i) {
            const qint64 r = node + ReadBE16(b + node + nodeSize - 2 * (i + 1));
            const qint64 body = r + 2 + ReadBE16(b + r);
            const qint64 fork = body + 88;
            if (ReadBE16(b + body) == 2 && ReadBE32(b + fork + 20) != 0 && ReadBE32(b + fork + 28) == 0
                && ReadBE32(b + fork + 12) == ReadBE32(b + fork + 20))
                out.append({fork + 16, ReadBE32(b + body + 8), ReadBE32(b + fork + 16), ReadBE32(b + fork + 20)});
        }
        n = ReadBE32(b + node);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE WORK_FOLDER\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray image = in.readAll();
    const QString work = QString::fromLocal8Bit(argv[2]);
    const QString copy = work + QStringLiteral("/damaged.img");
    QDir().mkpath(work + QStringLiteral("/pass"));
    const QList<OneExtent> files = OneExtentFiles(image);
    for (const int by : {-1, 1}) {
        int met = 0, othersCut = 0, movedEmptied = 0;
        for (const OneExtent& f : files) {
            const qint64 start = qint64(f.start) + by;
            bool meets = false;
            for (const OneExtent& g : files)
                meets = meets || (g.id != f.id && g.start < start + f.blocks && start < g.start + g.blocks);
            if (start <= 0 || !meets)
                continue;
            ++met;
            QByteArray damaged = image;
            qToBigEndian<quint32>(quint32(start), damaged.data() + f.at);
            QFile out(copy);
            if (!out.open(QIODevice::WriteOnly) || out.write(damaged) != damaged.size())
                return 1;
            out.close();
            Drive drive{};
            drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, copy);
            drive.dwSectorSize = 512;
            drive.llSectorCount = quint64(damaged.size()) / 512;
            RebuildThread pass;
            pass.CleanList();
            pass.InitialSettings(drive, work + QStringLiteral("/pass"));
            pass.FillAllStructureTypes();
            pass.OrphanFolder();
            pass.CatalogScan();
            pass.RebuildCatalogDirectory();
            bool other = false, emptied = false;
            for (const ForkCut& cut : pass.Counts().forkCuts) {
                other = other || cut.fileId != f.id;
                emptied = emptied || (cut.fileId == f.id && cut.newLength == 0 && f.blocks > 1);
            }
            othersCut += other ? 1 : 0;
            movedEmptied += emptied ? 1 : 0;
        }
        std::printf("%s: %d one-extent files, %d shifts onto another file: %d cut a file that did not move, "
                    "%d emptied the moved file of several blocks\n",
                    by < 0 ? "down" : "up", int(files.size()), met, othersCut, movedEmptied);
    }
    return 0;
}
