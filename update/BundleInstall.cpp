/*
 * Replaces an installed program bundle with a downloaded one. InstallUpdateBundle checks the
 * signature, then the target path, unpacks into a hidden sibling folder and finally exchanges the
 * two bundles with one rename. Each refusal returns early through Failed, and once the staging
 * folder exists, each way out removes it with RemoveTree.
 */
#include "update/BundleInstall.h"

#include "update/UpdateProduct.h"
#include "update/UpdateSignature.h"
#include "update/ZipUnpack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("QDownloadApp", text);
}

// Called by nftw for each entry; remove() deletes files and emptied folders alike, which is why
// RemoveTree walks depth first. A non-zero result ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// lstat does not follow a link, so a link that points to a folder is refused too.
bool IsRealFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

InstallResult Failed(const QString& reason)
{
    // The added sentence holds only while the old bundle is in place, so use this just for steps
    // up to a failed exchange.
    return {false, reason + QLatin1Char(' ') + Tr("The installed program was not changed.")};
}

} // namespace

void RemoveTree(const QString& path)
{
    ::nftw(QFile::encodeName(path).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

QString RunningBundlePath()
{
    // <bundle>/Contents/MacOS/<program>
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
}

InstallResult InstallUpdateBundle(const UpdateProduct& product, const QByteArray& archive, const QByteArray& signature,
                                  const QByteArray& publicKeyPem, const QString& bundlePath)
{
    if (!VerifyDetachedSignature(archive, signature, publicKeyPem))
        return Failed(Tr("The update's signature is not valid."));
    const QString bundleName = product.BundleName();
    const QFileInfo bundle(bundlePath);
    if (product.name.isEmpty() || bundle.fileName() != bundleName || !IsRealFolder(bundlePath))
        return Failed(Tr("The installed program was not found where it was expected."));

    // Unpack beside the old bundle, on the same file system, in a folder only we can enter.
    QByteArray stage = QFile::encodeName(bundle.absolutePath() + QStringLiteral("/.") + product.name + QStringLiteral("-update-XXXXXX"));
    // mkdtemp writes the name it chose over the X's in `stage`, so the folder's path is read from
    // there afterwards.
    if (!::mkdtemp(stage.data()))
        return Failed(Tr("The update could not be unpacked beside the installed program."));
    const QString stageDir = QFile::decodeName(stage);
    QString error;
    const QString fresh = stageDir + QLatin1Char('/') + bundleName;
    const QString executable = fresh + QStringLiteral("/Contents/MacOS/") + product.name;
    if (!UnpackZip(archive, stageDir, &error)) {
        RemoveTree(stageDir);
        return Failed(error);
    }
    if (!IsRealFolder(fresh) || !QFileInfo(executable).isExecutable()) {
        RemoveTree(stageDir);
        return Failed(Tr("The update archive does not hold the program."));
    }
    // The exchange swaps both names at once, so bundlePath names a complete bundle at every
    // moment. If it fails, the staging folder still holds the new bundle, and that is what gets
    // removed.
    if (::renameat2(AT_FDCWD, QFile::encodeName(fresh).constData(), AT_FDCWD,
                    QFile::encodeName(bundle.absoluteFilePath()).constData(), RENAME_EXCHANGE) != 0) {
        RemoveTree(stageDir);
        return Failed(Tr("The new program could not be put in place."));
    }
    RemoveTree(stageDir); // now holds the old bundle
    return {true, QString()};
}
