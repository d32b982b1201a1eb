/*
 * Supplies the partition tests with inputs and with independent answers: it runs the partition
 * walk over image files, reads mmls' listing, writes bytes into images, cuts an HFS Plus volume
 * out of an xorriso image, and puts shell scripts in the place of system tools. The scripts record
 * their arguments in files beside themselves, which the tests read back. ToolsDirOverride points
 * SALVORA_TOOLS_DIR at their folder for as long as it lives. A failed ASSERT in a helper returns
 * from that helper only, so the calling test runs on.
 */
#include "PartitionTestSupport.h"

#include "TestSupport.h"
#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "common/GetVol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

QList<FoundVolume> WalkImage(const QString& path, quint32 sectSize)
{
    Drive disk{};
    disk.dwDevicePathBytes = SetUtf16Field(disk.DevicePath, sizeof disk.DevicePath, path);
    disk.dwSectorSize = sectSize;
    // The image plays the whole disk with id 1, and the loop below expects each volume to name it
    // as its parent.
    disk.dwId = 1;
    disk.llTotalBytes = static_cast<quint64>(QFileInfo(path).size());

    GetVol vol;
    vol.SearchVolumeStandard(&disk);
    QList<FoundVolume> found;
    for (const Drive* d = vol.m_pVolumeStart; d; d = d->pNext) {
        FoundVolume f;
        f.start = d->llStartSector;
        f.sectors = d->llSectorCount;
        f.fileSystem = QString::fromLatin1(GetTextField(d->FileSystemName, sizeof d->FileSystemName));
        const QString name = GetUtf16Field(d->VolumeName, sizeof d->VolumeName, sizeof d->VolumeName);
        // Cut at the first NUL. Without one, indexOf gives -1 and left(-1) keeps the whole string.
        f.name = name.left(name.indexOf(QChar(0)));
        const QString display = GetUtf16Field(d->DisplayName, sizeof d->DisplayName, sizeof d->DisplayName);
        f.display = display.left(display.indexOf(QChar(0)));
        f.fsCode = d->bFileSystem;
        f.scheme = d->bScheme;
        f.partitionType = d->bPartitionType;
        f.freeOrSystem = d->bFreeOrSystem;
        f.hfsStart = HfsStartSector(*d);
        EXPECT_EQ(d->dwParentId, 1u);
        EXPECT_EQ(d->dwSectorSize, sectSize);
        found << f;
    }
    return found;
}

QList<MmlsPartition> MmlsPartitions(const QString& path)
{
    // The columns are row number, slot, start, end, length and description. The slot has to begin
    // with a digit, as in 000:001, which drops the rows for tables and unallocated space. The end,
    // group 3, is not used.
    static const QRegularExpression row(
        QStringLiteral("^\\d+:\\s+(\\d+[:\\d]*)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)(?:\\s+(.*))?$"));
    QList<MmlsPartition> parts;
    for (const QString& line : HostToolOutput(QStringLiteral("mmls"), {path}).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(line.trimmed());
        if (m.hasMatch())
            parts << MmlsPartition{m.captured(2).toULongLong(), m.captured(4).toULongLong(),
                                   m.captured(5).trimmed()};
    }
    return parts;
}

void PutBytes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    // ReadWrite keeps the bytes already there, where WriteOnly alone would empty the file. Writing
    // after a seek past the end grows it, and the gap reads as zeros.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void WriteFakeTool(const QString& dir, const QString& name, const QByteArray& output)
{
    const QString data = dir + QLatin1Char('/') + name + QStringLiteral(".out");
    QFile out(data);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(output);
    QFile tool(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // $0 is the script's own path, so for pdisk the arguments go to pdisk.args and the text comes
    // from pdisk.out in the same folder. printf repeats its format for each argument, giving one a
    // line.
    tool.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat \"$0.out\"\n");
    // Closing writes out the buffered text, and Linux refuses to run a file that is still open for
    // writing.
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void WriteFakeToolByArgs(const QString& dir, const QString& name, const QList<QPair<QString, QByteArray>>& answers)
{
    // The calls are appended, so the log grows over all runs. Each argument list becomes a quoted
    // case pattern, matched literally, and answer i is printed from <name>.i.out; when two lists
    // are equal, the first one wins.
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.calls\"\ncase \"$*\" in\n";
    for (int i = 0; i < answers.size(); ++i) {
        QFile out(QStringLiteral("%1/%2.%3.out").arg(dir, name).arg(i));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(answers[i].second);
        script += "'" + answers[i].first.toUtf8() + "') cat \"$0." + QByteArray::number(i) + ".out\" ;;\n";
    }
    script += "*) echo \"Could not find disk: $*\" >&2; exit 1 ;;\nesac\n";
    QFile tool(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(script);
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakeToolCalls(const QString& dir, const QString& name)
{
    QFile f(dir + QLatin1Char('/') + name + QStringLiteral(".calls"));
    // The log first appears when the tool runs, so a missing file means no calls.
    if (!f.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

ToolsDirOverride::ToolsDirOverride(const QString& dir)
    : m_old(qgetenv("SALVORA_TOOLS_DIR")), m_had(qEnvironmentVariableIsSet("SALVORA_TOOLS_DIR"))
{
    // Both members were read before this line changes the variable. m_had is needed because
    // qgetenv returns an empty array for an unset variable as well as for an empty one, and the
    // destructor must put back the right one of the two.
    qputenv("SALVORA_TOOLS_DIR", dir.toUtf8());
}

ToolsDirOverride::~ToolsDirOverride()
{
    if (m_had)
        qputenv("SALVORA_TOOLS_DIR", m_old);
    else
        qunsetenv("SALVORA_TOOLS_DIR");
}

QByteArray HfsPlusVolume(const QString& dir, const QString& name)
{
    QDir().mkpath(dir + "/tree/folder");
    bool ok = false;
    const QString out = RunHost("xorriso", {"-as", "mkisofs", "-quiet", "-hfsplus", "-apm-block-size", "512", "-V",
                                            name, "-o", dir + "/hfs.iso", dir + "/tree"}, &ok);
    EXPECT_TRUE(ok) << "xorriso failed (scripts/setup-deps.sh installs it): " << out.toStdString();
    const QByteArray iso = FileContents(dir + "/hfs.iso");
    // Map entries fill one 512-byte block each from block 1 on, and the first block without "PM"
    // ends the map. The type text is at byte 48, the start block at 8 and the block count at 12,
    // both big-endian. The blocks are 512 bytes as requested from xorriso, so a start of 64 means
    // byte 32768.
    for (qsizetype e = 512; e + 512 <= iso.size() && iso.mid(e, 2) == "PM"; e += 512) {
        if (!iso.mid(e + 48, 32).startsWith("Apple_HFS"))
            continue;
        const auto be32 = [&](qsizetype at) { return qFromBigEndian<quint32>(iso.constData() + at); };
        return iso.mid(qsizetype(be32(e + 8)) * 512, qsizetype(be32(e + 12)) * 512);
    }
    return QByteArray();
}

QString BsdNameOfNode(const QString& node)
{
    // The node must match exactly; a partition's node does not lead to its disk.
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            return m.bsdName;
    return QString();
}
