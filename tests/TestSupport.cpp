#include "TestSupport.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

QString FixturePath(const QString& name)
{
    const QString dir = qEnvironmentVariable("SALVORA_FIXTURES");
    const QString path = QDir(dir).filePath(name);
    EXPECT_TRUE(!dir.isEmpty() && QFileInfo::exists(path))
        << "fixture " << name.toStdString() << " is missing in \"" << dir.toStdString()
        << "\": run the tests through ctest, which makes the fixtures first";
    return path;
}

QByteArray FileContents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteScriptTool(const QString& dir, const QString& name, const QByteArray& body)
{
    QFile tool(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.calls\"\n" + body);
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray ExistingFileContents(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size()) << qPrintable(path);
}

QString PatchedFixture(const TempDir& dir, const QString& name, const std::function<void(QByteArray&)>& patch)
{
    QByteArray bytes = ExistingFileContents(FixturePath(name));
    patch(bytes);
    return WriteTempFile(dir, name, bytes);
}

void WriteBytesMakingFolders(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << qPrintable(path);
    WriteBytes(path, bytes);
}

QStringList FileLines(const QString& path)
{
    return QString::fromUtf8(FileContents(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray HostToolBytes(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " is not installed (scripts/setup-deps.sh installs it)";
        return QByteArray();
    }
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " failed: "
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QString HostToolOutput(const QString& program, const QStringList& args)
{
    return QString::fromUtf8(HostToolBytes(program, args));
}

QString RunHost(const QString& program, const QStringList& args, bool* ok)
{
    QProcess p;
    p.start(program, args);
    *ok = p.waitForStarted(10000) && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit
        && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool MakeFormattedImage(const QString& path, int sizeMiB, const QString& mkfs, const QStringList& args)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(sizeMiB) << 20))
            return false;
    }
    bool ok = false;
    RunHost(mkfs, args + QStringList{path}, &ok);
    return ok;
}

QString MakePartitionedImage(const QString& path, int sizeMiB, const QByteArray& sfdiskScript)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(sizeMiB) << 20))
        return QStringLiteral("cannot create ") + path;
    f.close();
    QProcess sfdisk;
    sfdisk.start(QStringLiteral("sfdisk"), {QStringLiteral("-q"), path});
    if (!sfdisk.waitForStarted())
        return QStringLiteral("sfdisk is missing (scripts/setup-deps.sh installs fdisk)");
    sfdisk.write(sfdiskScript);
    sfdisk.closeWriteChannel();
    if (!sfdisk.waitForFinished() || sfdisk.exitCode() != 0)
        return QStringLiteral("sfdisk failed: ") + QString::fromUtf8(sfdisk.readAllStandardError());
    return QString();
}

AttachedLoop::AttachedLoop(const QString& image, bool partitioned, bool readOnly)
{
    if (geteuid() != 0) {
        m_error = QStringLiteral("attaching a loop device needs root");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control"))) {
        m_error = QStringLiteral("this system has no loop devices");
        return;
    }
    bool ok = false;
    QStringList args{QStringLiteral("-P"), QStringLiteral("-f"), QStringLiteral("--show"), image};
    if (readOnly)
        args.prepend(QStringLiteral("-r"));
    const QString node = RunHost(QStringLiteral("losetup"), args, &ok);
    if (!ok || !node.startsWith(QLatin1String("/dev/loop"))) {
        m_error = QStringLiteral("losetup -P failed: no free loop device?");
        return;
    }
    m_node = node;
    if (!partitioned)
        return;
    // Without udev the kernel's own scan may not have made the partitions yet.
    if (!QFileInfo::exists(node + QStringLiteral("p1")))
        RunHost(QStringLiteral("partx"), {QStringLiteral("-a"), node}, &ok);
    if (!QFileInfo::exists(node + QStringLiteral("p1")))
        m_error = QStringLiteral("the loop device's partitions did not appear");
}

AttachedLoop::AttachedLoop(const QString& image, const QString& node, bool readOnly)
{
    if (geteuid() != 0) {
        m_error = QStringLiteral("attaching a loop device needs root");
        return;
    }
    bool ok = false;
    QStringList args{node, image};
    if (readOnly)
        args.prepend(QStringLiteral("-r"));
    RunHost(QStringLiteral("losetup"), args, &ok);
    if (!ok) {
        m_error = QStringLiteral("losetup %1 failed: the device was taken meanwhile?").arg(node);
        return;
    }
    m_node = node;
}

AttachedLoop::~AttachedLoop()
{
    bool ok = false;
    if (!m_node.isEmpty())
        RunHost(QStringLiteral("losetup"), {QStringLiteral("-d"), m_node}, &ok);
}

TempDir::TempDir()
{
    QByteArray templ = QDir::tempPath().toUtf8() + "/salvora-test-XXXXXX";
    if (mkdtemp(templ.data()))
        m_path = QString::fromUtf8(templ);
}

TempDir::~TempDir()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString WriteTempFile(const TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    WriteBytes(path, bytes);
    return path;
}

LoopDeviceLock::LoopDeviceLock()
{
    // Loop devices belong to the whole machine, so the lock does too: two builds
    // testing at once must not renumber each other's disks either.
    m_fd = ::open("/run/lock/salvora-loop-devices.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        const QString dir = qEnvironmentVariable("SALVORA_FIXTURES", QDir::tempPath());
        m_fd = ::open(QDir(dir).filePath("loop-devices.lock").toUtf8().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (m_fd >= 0)
        flock(m_fd, LOCK_EX);
}

LoopDeviceLock::~LoopDeviceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

class QuitRequestClearer : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // A loop started after a quit request returns at once, with -1.
        QEventLoop probe;
        QTimer::singleShot(0, &probe, &QEventLoop::quit);
        if (probe.exec() == 0)
            return;
        // The application's own loop forgets the request when it ends.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

} // namespace

void ClearQuitRequestsAfterEachTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new QuitRequestClearer);
}

QMap<QString, QByteArray> IcatLiveFiles(const QString& image)
{
    QMap<QString, QByteArray> files;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"),
                                                               QStringLiteral("-l"), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        const QStringList head = f[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 7 || !head[0].startsWith(QStringLiteral("r/r")) || head.contains(QStringLiteral("*"))
            || f[1].startsWith(QLatin1Char('$')) || f[6].toULongLong() == 0)
            continue;
        files.insert(f[1], HostToolBytes(QStringLiteral("icat"), {image, head.last().section(QLatin1Char(':'), 0, 0)}));
    }
    return files;
}

QString ExFatDamagedCopy(const TempDir& dir, const QString& intact, bool bootRegions, bool fat)
{
    const QString image = dir.file(QFileInfo(intact).completeBaseName() + QStringLiteral("-damaged.img"));
    QFile::remove(image);
    if (!QFile::copy(intact, image))
        return QString();
    QFile f(image);
    if (!f.open(QIODevice::ReadWrite))
        return QString();
    const QByteArray boot = f.read(512);
    if (boot.size() != 512)
        return QString();
    const auto le32 = [&](int at) {
        return quint32(quint8(boot[at])) | quint32(quint8(boot[at + 1])) << 8 | quint32(quint8(boot[at + 2])) << 16
               | quint32(quint8(boot[at + 3])) << 24;
    };
    const qint64 fatOffset = qint64(le32(80)) * 512;
    const qint64 fatBytes = qint64(le32(84)) * 512;
    if (fat && !(f.seek(fatOffset) && f.write(QByteArray(fatBytes, '\0')) == fatBytes))
        return QString();
    if (bootRegions && !(f.seek(0) && f.write(QByteArray(24 * 512, '\0')) == 24 * 512))
        return QString();
    return image;
}
