/*
 * Makes what the update tests install and serve: bundles on disk, zip archives of them, ed25519
 * keys and detached signatures, the last three with the host's zip and openssl. MakeSigningKeys
 * has to run before PublishRepairUpdate, which signs with the key.pem it left in the same
 * directory. A failing step is recorded as a test failure and not returned, so the caller carries
 * on, possibly with empty bytes.
 */
#include "UpdateTestFiles.h"

#include "UpdateTestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

// A file that cannot be opened reads as empty, just like a file without content.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent directories are created first, since opening a file does not make them. The
// ASSERT leaves this function only, not the calling test. The extra permissions are added to those
// the file already has.
void WriteAll(const QString& path, const QByteArray& bytes, QFile::Permissions extra)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    f.setPermissions(f.permissions() | extra);
}

void MakeBundle(const QString& app, const QByteArray& program)
{
    WriteAll(app + "/Contents/MacOS/" + QFileInfo(app).completeBaseName(), program, QFile::ExeOwner);
    WriteAll(app + "/Contents/libexec/salvora/salvora-standin", "stand-in " + program, QFile::ExeOwner);
    // The target is relative to the link's own directory, so the link still resolves after the
    // bundle is zipped and unpacked elsewhere.
    QFile::link("salvora-standin", app + "/Contents/libexec/salvora/diskutil");
}

void Host(const QString& program, const QStringList& args)
{
    bool ok = false;
    RunHost(program, args, &ok);
    EXPECT_TRUE(ok) << program.toStdString() << " " << args.join(' ').toStdString() << " failed (is it installed?)";
}

QByteArray ZipBundle(const QString& dir, const QString& archive)
{
    QProcess zip;
    // Zipping from inside `dir` makes the entries start at "X.app/" and not at a path of this
    // machine.
    zip.setWorkingDirectory(dir);
    zip.start(QStringLiteral("zip"), {"-q", "-r", "-y", archive, QFileInfo(archive).completeBaseName() + ".app"});
    // waitForFinished is also false when zip could not be started, so a missing tool and a run
    // over 60 s both fail here.
    const bool ok = zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
    EXPECT_TRUE(ok) << "zip failed (is the zip package installed?)";
    return ReadAll(archive);
}

QByteArray MakeSigningKeys(const TempDir& dir)
{
    Host("openssl", {"genpkey", "-algorithm", "ed25519", "-out", dir.file("key.pem")});
    Host("openssl", {"genpkey", "-algorithm", "ed25519", "-out", dir.file("other.pem")});
    Host("openssl", {"pkey", "-in", dir.file("key.pem"), "-pubout", "-out", dir.file("pub.pem")});
    return ReadAll(dir.file("pub.pem"));
}

QByteArray Sign(const TempDir& dir, const QString& key, const QByteArray& data)
{
    WriteAll(dir.file("to-sign"), data);
    // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin.
    Host("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", dir.file("to-sign"), "-out", dir.file("sig")});
    return ReadAll(dir.file("sig"));
}

QByteArray PublishRepairUpdate(const TempDir& dir, UpdateTestServer& server)
{
    // The two bundles differ in their program text, which lets a test tell from the installed file
    // whether the update took place.
    MakeBundle(dir.file("Applications/Mendora.app"), "old repair program");
    MakeBundle(dir.file("repair/Mendora.app"), "new repair program");
    const QByteArray archive = ZipBundle(dir.file("repair"), dir.file("Mendora.zip"));
    server.Put("/updates/Mendora.zip", archive);
    server.Put("/updates/Mendora.zip.sig", Sign(dir, dir.file("key.pem"), archive));
    return archive;
}
