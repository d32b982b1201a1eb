/*
 * Holds the rules and the shared state of the update steps. Request addresses are built from the
 * product's configuration, the version file's copy lives in a private scratch folder, and the
 * installed version is kept in a QSettings store. The offered version, the public key and the
 * extra CA certificates are process-wide statics handed out by functions, so a change made by one
 * dialog or caller is seen by the others.
 */
#include "update/UpdateProtocol.h"

#include "platform/PrivateTemp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Keeps at most 31 Latin-1 characters: a text of 40 is cut after the 31st, and characters outside
// Latin-1 are replaced.
QString Field(const QString& text)
{
    return QString::fromLatin1(text.toLatin1().left(31));
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("QCheckUpdate", text);
}

} // namespace

UpdateRequest BuildUpdateRequest(const QString& link, const QString& fileName, bool plainHttpAllowed)
{
    UpdateRequest r;
    const QString base = link.trimmed();
    if (base.isEmpty()) {
        r.refusal = Tr("Updates are not available: no update address is configured.");
        return r;
    }
    // The file name goes on the folder's path; a query or fragment of the link is not sent.
    QUrl url(base, QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    // The name is appended as it is, so the link's path must end in a slash: "/updates/" and
    // "Salvora.zip" give "/updates/Salvora.zip".
    url.setPath(url.path() + fileName);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        r.refusal = Tr("Updates are not available: the update address is not valid.");
        return r;
    }
    if (scheme == QLatin1String("http")) {
        // Even where plain HTTP is allowed, a link with a user name is refused, since the login
        // would travel unencrypted.
        if (!plainHttpAllowed || !url.userName().isEmpty()) {
            r.refusal = Tr("Updates are not available: the update address does not use HTTPS.");
            return r;
        }
    }
    r.url = url;
    return r;
}

UpdateRequest ConfiguredUpdateRequest(const UpdateProduct& product, const QString& fileName)
{
    // The setting can open plain HTTP for the version file only; requests for the archive and its
    // signature require HTTPS whatever it says.
    const bool plainHttp = fileName == product.VersionFileName()
        && product.config(QStringLiteral("UpdateCheckOverHttp")).toBool();
    return BuildUpdateRequest(product.config(QStringLiteral("UpdateLink")).toString(), fileName, plainHttp);
}

QString UpdateScratchDir()
{
    const QString work = PrivateWorkDir();
    if (work.isEmpty())
        return QString();
    const QString dir = work + QStringLiteral("/update");
    const QByteArray native = QFile::encodeName(dir);
    // A folder left by an earlier run is fine, but mkdir says EEXIST for a file or a link too. The
    // lstat below therefore accepts only a real folder owned by the effective user.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    return dir;
}

// Empty when there is no scratch folder; opening or removing an empty path then simply fails.
QString VersionTxtPath(const UpdateProduct& product)
{
    const QString dir = UpdateScratchDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + product.VersionFileName();
}

SoftwareUpdateRecord& softwareUpdate()
{
    static SoftwareUpdateRecord record;
    return record;
}

void SetSoftwareUpdate(const QString& kind, const QString& version, const QString& title)
{
    softwareUpdate() = {Field(kind), Field(version), Field(title)};
}

quint8& UpdateVersionAvailable()
{
    static quint8 flag = 0;
    return flag;
}

std::unique_ptr<QSettings> OpenVersionStore(const UpdateProduct& product)
{
    return std::make_unique<QSettings>(QStringLiteral("Corvane"), product.VersionStoreName());
}

QString StoredVersionLine(const UpdateProduct& product)
{
    return OpenVersionStore(product)->value(QStringLiteral("VNo")).toString().trimmed();
}

void WriteVersionStore(const UpdateProduct& product, const SoftwareUpdateRecord& installed)
{
    const auto store = OpenVersionStore(product);
    // Clearing first keeps entries of an earlier version from mixing with the new ones. sync()
    // writes them out now, as the program is about to quit.
    store->clear();
    store->setValue(QStringLiteral("VInfoType"), installed.kind);
    store->setValue(QStringLiteral("VNo"), installed.version);
    store->setValue(QStringLiteral("VUpdate"), installed.title);
    store->sync();
}

// Overwrites only the kind and the number; other entries in the store stay.
void RecordOwnVersion(const UpdateProduct& product)
{
    const auto store = OpenVersionStore(product);
    store->setValue(QStringLiteral("VInfoType"), product.translatedKinds ? Tr("Major") : QStringLiteral("Major"));
    store->setValue(QStringLiteral("VNo"), product.ownVersion);
    store->sync();
}

namespace {

QByteArray& SetKey()
{
    static QByteArray key;
    return key;
}

} // namespace

// A key given to SetUpdatePublicKey takes precedence over the built-in resource, and setting an
// empty one brings the resource back. The result is empty when the resource cannot be opened.
QByteArray UpdatePublicKey()
{
    if (!SetKey().isEmpty())
        return SetKey();
    QFile shipped(QStringLiteral(":/update/UpdateKey.pem"));
    return shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
}

void SetUpdatePublicKey(const QByteArray& pem)
{
    SetKey() = pem;
}

// Returned by reference for callers to fill. UpdateFetch reads the list in Start, so a certificate
// added later counts from the next request on.
QList<QSslCertificate>& UpdateCaCertificates()
{
    static QList<QSslCertificate> list;
    return list;
}
