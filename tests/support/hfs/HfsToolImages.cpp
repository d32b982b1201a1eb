/*
 * Runs host tools to make HFS volumes and to read their properties, and damages copies of such
 * volumes. The xorriso image is cut at the partition that mmls reports, while the classic volume
 * is formatted, mounted, filled and unmounted with hfsutils. The makers and the copier record a
 * test failure themselves and return false, whereas the two parsers just report that nothing was
 * found.
 */
#include "HfsToolImages.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

bool MmlsPartition(const QString& image, int blockSize, const QString& description, quint64* start,
                   quint64* length)
{
    const QString out = HostToolOutput(QStringLiteral("mmls"), {QStringLiteral("-b"), QString::number(blockSize), image});
    // The columns are slot, start, end, length and description. The end is matched but not used,
    // and header lines fail the match because a row must begin with a slot number and a colon.
    static const QRegularExpression row(QStringLiteral(R"(^\d+:\s+\S+\s+(\d+)\s+(\d+)\s+(\d+)\s+(.*)$)"));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const auto m = row.match(line.trimmed());
        if (m.hasMatch() && m.captured(4).contains(description)) {
            *start = m.captured(1).toULongLong();
            *length = m.captured(3).toULongLong();
            return true;
        }
    }
    return false;
}

QString FsstatValue(const QString& fsstat, const QString& label)
{
    // The label must start the line and be followed directly by the colon, so a longer label with
    // the same beginning does not match. The first match wins.
    for (const QString& line : fsstat.split(QLatin1Char('\n')))
        if (line.startsWith(label + QLatin1Char(':')))
            return line.mid(label.size() + 1).trimmed();
    return {};
}

bool MakeXorrisoHfsPlus(const QString& tree, int blockSize, const QString& volume)
{
    const QString iso = volume + QStringLiteral(".iso");
    bool ran = false;
    RunHost(QStringLiteral("xorriso"),
            {"-as", "mkisofs", "-quiet", "-hfsplus", "-apm-block-size", "512", "-hfsplus-block-size",
             QString::number(blockSize), "-V", "XORRISO", "-o", iso, tree},
            &ran);
    EXPECT_TRUE(ran) << "xorriso could not make an HFS Plus image of " << blockSize << "-byte blocks";
    quint64 start = 0, length = 0;
    if (!ran || !MmlsPartition(iso, 512, QStringLiteral("Apple_HFS"), &start, &length)) {
        ADD_FAILURE() << "mmls (sleuthkit) lists no Apple_HFS partition in " << qPrintable(iso);
        return false;
    }
    QFile in(iso), out(volume);
    // Start and length are in 512-byte units, the size mmls was given, so both are multiplied by
    // 512. The partition is read into memory in one piece.
    const bool ok = in.open(QIODevice::ReadOnly) && in.seek(qint64(start * 512)) && out.open(QIODevice::WriteOnly)
        && out.write(in.read(qint64(length * 512))) == qint64(length * 512);
    QFile::remove(iso);
    EXPECT_TRUE(ok) << "cannot cut the HFS Plus partition into " << qPrintable(volume);
    return ok;
}

bool MakeClassicHfs(const QString& tree, int mib, const QString& volume)
{
    bool ok = MakeFormattedImage(volume, mib, QStringLiteral("hformat"), {QStringLiteral("-l"), QStringLiteral("Classic")});
    EXPECT_TRUE(ok) << "hformat (hfsutils) could not format " << qPrintable(volume);
    if (!ok)
        return false;
    // hfsutils keep the mounted volume in a file under HOME: a private one per call.
    TempDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    RunHost(QStringLiteral("hmount"), {volume}, &ok);
    for (const QString& name : QDir(tree).entryList(QDir::Files, QDir::Name)) {
        // Each copy sets the flag again, so the first failure ends the copying.
        if (ok)
            RunHost(QStringLiteral("hcopy"), {"-r", QDir(tree).filePath(name), ":" + name}, &ok);
    }
    // Unmounting runs even after a failed copy and has its own flag, so its success cannot hide
    // that failure. HOME is put back afterwards because humount needs the same state file.
    bool unmounted = false;
    RunHost(QStringLiteral("humount"), {}, &unmounted);
    qputenv("HOME", savedHome);
    EXPECT_TRUE(ok && unmounted) << "hmount/hcopy/humount (hfsutils) failed on " << qPrintable(volume);
    return ok && unmounted;
}

bool CopyWithoutUsableHeaders(const QString& intact, quint64 start, bool zero, const QString& copy)
{
    constexpr qint64 kHeader = 1024;
    // The catalog fork starts at byte 272 of the header and its extents 16 bytes further on.
    constexpr qint64 kCatalogExtent = 288;
    // QFile::copy does not overwrite an existing file.
    QFile::remove(copy);
    QFile f(copy);
    if (!QFile::copy(intact, copy) || !f.open(QIODevice::ReadWrite) || !f.seek(qint64(start) * 512 + kHeader)) {
        ADD_FAILURE() << "cannot copy " << qPrintable(intact);
        return false;
    }
    const QByteArray header = f.read(512);
    // Block size times block count gives the volume's own length, which finds the alternate header
    // even when more data follows the volume in the image.
    const qint64 volumeBytes = qint64(qFromBigEndian<quint32>(header.constData() + 40))
                               * qFromBigEndian<quint32>(header.constData() + 44);
    // As a big-endian start block this is 1,048,576, which is 4 GiB into a volume of 4096-byte
    // blocks and so past the end of a small one.
    const QByteArray patch = zero ? QByteArray(512, '\0') : QByteArray("\x00\x10\x00\x00", 4);
    for (const qint64 at : {qint64(start) * 512 + kHeader, qint64(start) * 512 + volumeBytes - kHeader}) {
        if (!f.seek(zero ? at : at + kCatalogExtent) || f.write(patch) != patch.size()) {
            ADD_FAILURE() << "cannot write the header at byte " << at;
            return false;
        }
    }
    return true;
}
