#include "update/UpdateVersion.h"

#include <QStringList>

namespace {

// At most nine digits, so a part always fits an int.
bool ParsePart(const QString& text, int* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *value = t.toInt();
    return true;
}

} // namespace

VersionNumber ParseVersionLine(const QString& line)
{
    VersionNumber v;
    const QStringList parts = line.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < parts.size() && i < int(v.parts.size()); ++i) {
        int value = 0;
        const bool ok = ParsePart(parts[i], &value);
        if (i == 0)
            v.valid = ok;
        v.parts[size_t(i)] = ok ? value : 0;
    }
    return v;
}

int CompareVersions(const VersionNumber& a, const VersionNumber& b)
{
    for (size_t i = 0; i < a.parts.size(); ++i) {
        if (a.parts[i] != b.parts[i])
            return a.parts[i] < b.parts[i] ? -1 : 1;
    }
    return 0;
}

QString ReadVersionLine(const QByteArray& fileContent)
{
    const int end = fileContent.indexOf('\n');
    return QString::fromUtf8(end < 0 ? fileContent : fileContent.left(end)).trimmed();
}

UpdateKind DecideUpdate(const QString& serverLine, const QString& ownVersion, const QString& storedVersion)
{
    const VersionNumber server = ParseVersionLine(serverLine);
    if (!server.valid)
        return UpdateKind::None;
    // An update installed over this copy is recorded in the store while the old
    // program still runs: the newer of the two is what is installed.
    VersionNumber installed = ParseVersionLine(ownVersion);
    const VersionNumber stored = ParseVersionLine(storedVersion);
    if (stored.valid && CompareVersions(stored, installed) > 0)
        installed = stored;
    if (CompareVersions(server, installed) <= 0)
        return UpdateKind::None;
    return server.parts[0] > installed.parts[0] ? UpdateKind::Major : UpdateKind::Minor;
}
