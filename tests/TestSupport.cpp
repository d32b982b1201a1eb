#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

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

QString HostToolOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " is not installed (scripts/setup-deps.sh installs it)";
        return QString();
    }
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " failed: "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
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

LoopDeviceLock::LoopDeviceLock()
{
    const QString dir = qEnvironmentVariable("SALVORA_FIXTURES", QDir::tempPath());
    m_fd = ::open(QDir(dir).filePath("loop-devices.lock").toUtf8().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        flock(m_fd, LOCK_EX);
}

LoopDeviceLock::~LoopDeviceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
