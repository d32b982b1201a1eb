#pragma once
#include <QByteArray>
#include <QString>

struct UpdateProduct;

struct InstallResult {
    bool ok = false;
    QString reason; // for the user when not ok
};

// Removes a file or tree without following any link in it.
void RemoveTree(const QString& path);

// The installed bundle of the running program: the "<program>.app" that holds
// Contents/MacOS/<program>.
QString RunningBundlePath();

// Installs the product's update archive over the bundle at `bundlePath` (its
// name must be the product's bundle name, "Salvora.app"; the archive must hold
// "Salvora.app/Contents/MacOS/Salvora"). Nothing is touched unless `signature` is a valid signature of
// exactly these archive bytes by `publicKeyPem`. The new bundle is unpacked
// beside the old one and the two are exchanged in one step only after it is
// whole; on any failure the old bundle stays as it was.
InstallResult InstallUpdateBundle(const UpdateProduct& product, const QByteArray& archive, const QByteArray& signature,
                                  const QByteArray& publicKeyPem, const QString& bundlePath);
