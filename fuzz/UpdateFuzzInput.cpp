#include "FuzzInputs.h"
#include "ScratchDir.h"

#include "recovery/engine/app/RecoveryProduct.h"
#include "update/BundleInstall.h"
#include "update/UpdateProduct.h"
#include "update/UpdateSignature.h"
#include "update/UpdateVersion.h"
#include "update/ZipUnpack.h"

#include <QDir>
#include <QFile>

namespace {

constexpr qsizetype kSignatureBytes = 64;

QByteArray ShippedUpdateKey()
{
    static const QByteArray key = [] {
        QFile file(QStringLiteral(SALVORA_UPDATE_KEY));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return key;
}

} // namespace

void FuzzUpdateFeed(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The version file, its line weighed against the running program's.
    const QString line = ReadVersionLine(bytes);
    DecideUpdate(line, RecoveryProduct().ownVersion, line);
    // The archive with its detached signature at the end, checked against the shipped key.
    if (bytes.size() >= kSignatureBytes)
        VerifyDetachedSignature(bytes.chopped(kSignatureBytes), bytes.right(kSignatureBytes), ShippedUpdateKey());
    // The archive unpacked whatever the signature said, into a folder emptied after.
    if (ScratchDir().isEmpty())
        return;
    const QString dest = ScratchDir() + QStringLiteral("/unpacked");
    if (!QDir().mkdir(dest))
        return;
    QString error;
    UnpackZip(bytes, dest, &error);
    RemoveTree(dest);
}
