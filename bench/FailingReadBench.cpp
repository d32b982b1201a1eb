// Reads a disk image whose sectors fail one in a hundred, sector by sector
// through the window reader as the deep scans do, then with ddrescue over the
// same failing source; prints each one's time, what it got and how many reads
// the source received. Run by bench/failing-reads.sh.
#include "FailingSource.h"

#include "recovery/engine/fs/carving/WindowReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// One sector in a hundred, spread as a hash spreads them.
bool IsBad(quint64 sector)
{
    quint64 x = sector * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return x % 100 == 0;
}

void PrintReads(const char* who, double seconds, const FailingSource& source)
{
    std::printf("%s: %.3f s, source reads %llu (failed %llu)\n", who, seconds,
                static_cast<unsigned long long>(source.Reads()), static_cast<unsigned long long>(source.FailedReads()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE DDRESCUE\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    QFile backing(image);
    if (!backing.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = backing.readAll();
    const quint64 sectors = quint64(bytes.size()) / 512;
    quint64 bad = 0;
    for (quint64 s = 0; s < sectors; ++s)
        bad += IsBad(s) ? 1 : 0;
    FailingSource source(image, IsBad);
    if (source.path().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(source.error()));
        return 1;
    }
    std::printf("source: %llu sectors, %llu of them bad\n", static_cast<unsigned long long>(sectors),
                static_cast<unsigned long long>(bad));

    WindowReader reader(512);
    if (!reader.Open(source.path()))
        return 1;
    quint64 good = 0, wrong = 0, refused = 0;
    QElapsedTimer clock;
    clock.start();
    for (quint64 s = 0; s < sectors; ++s) {
        quint32 got = 0;
        const quint8* data = reader.View(s * 512, 512, &got);
        if (got != 512) {
            ++refused;
            continue;
        }
        ++good;
        wrong += std::memcmp(data, bytes.constData() + s * 512, 512) != 0 ? 1 : 0;
    }
    PrintReads("window reader", clock.nsecsElapsed() / 1e9, source);
    std::printf("window reader: %llu sectors served (%llu differ from the image), %llu refused\n",
                static_cast<unsigned long long>(good), static_cast<unsigned long long>(wrong),
                static_cast<unsigned long long>(refused));

    QTemporaryDir work;
    source.ResetCounts();
    QProcess rescue;
    clock.restart();
    rescue.start(QString::fromLocal8Bit(argv[2]),
                 {QStringLiteral("-q"), source.path(), work.filePath(QStringLiteral("copy")),
                  work.filePath(QStringLiteral("map"))});
    if (!rescue.waitForFinished(-1) || rescue.exitCode() != 0) {
        std::fprintf(stderr, "ddrescue failed: %s\n", rescue.readAllStandardError().constData());
        return 1;
    }
    PrintReads("ddrescue", clock.nsecsElapsed() / 1e9, source);
    QFile map(work.filePath(QStringLiteral("map")));
    map.open(QIODevice::ReadOnly);
    quint64 rescuedBad = 0;
    for (const QByteArray& line : map.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() == 3 && w[2] == "-")
            rescuedBad += w[1].toULongLong(nullptr, 16) / 512;
    }
    std::printf("ddrescue: %llu sectors left bad in its map\n", static_cast<unsigned long long>(rescuedBad));
    return 0;
}
