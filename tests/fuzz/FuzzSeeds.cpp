#include "FuzzSeeds.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <random>

namespace {

QStringList ResolveFiles(const QString& name)
{
    const bool all = name.endsWith(QLatin1String("/*"));
    const QString file = all ? name.chopped(2) : name;
    QString path;
    if (file.startsWith(QLatin1String("build:")))
        path = QStringLiteral(SALVORA_BINARY_DIR "/") + file.mid(6);
    else if (file.startsWith(QLatin1String("source:")))
        path = QStringLiteral(SALVORA_SOURCE_DIR "/") + file.mid(7);
    else
        path = FixturePath(file);
    if (!all)
        return {path};
    QStringList files;
    const QDir dir(path);
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name))
        files << dir.filePath(f);
    return files.isEmpty() ? QStringList{path} : files;
}

} // namespace

QList<FuzzSeed> SeedsOf(const QString& target)
{
    QList<FuzzSeed> seeds;
    QFile list(QStringLiteral(SALVORA_FUZZ_SEEDS));
    if (!list.open(QIODevice::ReadOnly))
        return {{list.fileName(), {}}};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'))) {
        const QStringList f = line.trimmed().split(blanks, Qt::SkipEmptyParts);
        if (f.size() != 4 || f[0] != target)
            continue;
        const qint64 offset = f[2].toLongLong();
        const qint64 count = f[3].toLongLong();
        for (const QString& path : ResolveFiles(f[1])) {
            QFile in(path);
            FuzzSeed seed{QStringLiteral("%1@%2").arg(path).arg(offset), {}};
            if (in.open(QIODevice::ReadOnly) && in.seek(offset))
                seed.bytes = count ? in.read(count) : in.readAll();
            seeds << seed;
        }
    }
    return seeds;
}

QList<QByteArray> Mutants(const QByteArray& seed, quint32 salt, int count)
{
    std::mt19937 gen(0x5A17u ^ salt);
    QList<QByteArray> mutants;
    if (seed.isEmpty())
        return mutants;
    // Most structures sit near the start of a cut seed: three of four changes go there.
    const auto position = [&](qsizetype span) {
        const qsizetype head = qMin<qsizetype>(span, 65536);
        const qsizetype range = gen() % 4 ? head : span;
        return qsizetype(gen() % quint32(range));
    };
    static const quint32 edges[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (int i = 0; i < count; ++i) {
        QByteArray m = seed;
        switch (i % 4) {
        case 0:   // scattered bytes
            for (int k = 0; k < 16; ++k)
                m[position(m.size())] = char(gen());
            break;
        case 1:   // fields at edge values
            for (int k = 0; k < 6; ++k) {
                const qsizetype at = position(m.size()) & ~qsizetype(1);
                const quint32 v = edges[gen() % (sizeof edges / sizeof edges[0])];
                for (int b = 0; b < 4 && at + b < m.size(); ++b)
                    m[at + b] = char(v >> (8 * (gen() % 2 ? b : 3 - b)));
            }
            break;
        case 2: { // a 512-byte block over another
            if (m.size() >= 1024) {
                const qsizetype blocks = m.size() / 512;
                const qsizetype from = position(m.size()) / 512 % blocks;
                const qsizetype to = position(m.size()) / 512 % blocks;
                m.replace(to * 512, 512, seed.mid(from * 512, 512));
            }
            break;
        }
        default:  // cut short
            m.truncate(position(m.size()));
            break;
        }
        mutants << m;
    }
    return mutants;
}
