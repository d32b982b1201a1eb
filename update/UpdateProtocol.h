#pragma once
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "update/UpdateProduct.h"

#include <memory>

class QSettings;

// The update server is a web folder named by the configuration key "UpdateLink";
// the product names its files.
struct UpdateRequest {
    QUrl url;        // valid only when `refusal` is empty
    QString refusal; // why no request may be made
};

// "UpdateLink" followed by the file name. HTTPS only; the version file may come
// over plain HTTP when `plainHttpAllowed`, and never with a user name or password.
UpdateRequest BuildUpdateRequest(const QString& link, const QString& fileName, bool plainHttpAllowed);

// The same from the product's configuration: "UpdateLink", and "UpdateCheckOverHttp"
// for the version file.
UpdateRequest ConfiguredUpdateRequest(const UpdateProduct& product, const QString& fileName);

// This process's private scratch folder for updates (mode 0700); empty when it cannot be made.
QString UpdateScratchDir();

// The local copy of the product's version file, inside the scratch folder.
QString VersionTxtPath(const UpdateProduct& product);

// The update offered last, handed from the check to the download. Each field
// holds at most 31 Latin-1 characters.
struct SoftwareUpdateRecord {
    QString kind;    // "Major" or "Minor"
    QString version; // the offered version line
    QString title;   // "Major Update" or "Minor Update"
};

SoftwareUpdateRecord& softwareUpdate();
void SetSoftwareUpdate(const QString& kind, const QString& version, const QString& title);
// 1 while the last check that decided anything offered an update.
quint8& UpdateVersionAvailable();

// The version store: the product's own settings ("Corvane", "Salvora.db"); the
// recovery program's unless another is named.
std::unique_ptr<QSettings> OpenVersionStore(const UpdateProduct& product);
QString StoredVersionLine(const UpdateProduct& product);
void WriteVersionStore(const UpdateProduct& product, const SoftwareUpdateRecord& installed);

// What the main page records at every start: the program's own version as a major one.
void RecordOwnVersion(const UpdateProduct& product);

// The key the downloaded archive's signature is checked against: the one shipped
// with the program unless one was set (the tests set their own).
QByteArray UpdatePublicKey();
void SetUpdatePublicKey(const QByteArray& pem);

// Extra certificate authorities trusted for the update server besides the
// system's (the tests' own); empty by default.
QList<QSslCertificate>& UpdateCaCertificates();
