#include "ui/LinkOpener.h"

#include "platform/ConsoleUser.h"
#include "ui/HostProgram.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <functional>
#include <utility>

namespace {

std::function<void(const QUrl&)>& Catcher()
{
    static std::function<void(const QUrl&)> catcher;
    return catcher;
}

QString Text(const char* text)
{
    return QCoreApplication::translate("LinkOpener", text);
}

QString Shown(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// Heard after the desktop's opener gave up: nothing on the system takes the link.
void TellNoProgram(const QUrl& url)
{
    const bool help = url.isLocalFile() && url.toLocalFile().startsWith(HelpPageUrl(QString()).toLocalFile());
    const QString what = help ? Text("No program could open the help page:")
                         : url.isLocalFile() ? Text("No program could open this file:")
                                             : Text("No program could open this link:");
    Host().ShowMessage(2, what + QLatin1Char(' ') + Shown(url), 2);
}

bool HandToDesktop(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    // The desktop opener reports a missing file only on its own terminal.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    if (Catcher()) {
        Catcher()(url);
        return true;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    const auto failed = [url] { TellNoProgram(url); };
    const ConsoleUser user = FindConsoleUser();
    return IsProcessUser(user) ? OpenUrlInOwnSession(text, failed) : OpenUrlAsUser(user, text, failed);
}

} // namespace

bool OpenLink(const QUrl& link)
{
    QUrl url = link;
    if (link.isRelative() && !link.isEmpty()) {
        url = HelpPageUrl(link.path());
        url.setFragment(link.fragment());
    }
    if (HandToDesktop(url))
        return true;
    const QString shown = Shown(url);
    Host().ShowMessage(2, Text("This link could not be opened:") + QLatin1Char(' ') +
                              (shown.isEmpty() ? Text("(none set)") : shown),
                       2);
    return false;
}

void SetLinkCatcher(std::function<void(const QUrl&)> catcher)
{
    Catcher() = std::move(catcher);
}

QUrl ResourceFileUrl(const QString& name)
{
    return QUrl::fromLocalFile(Host().ResourcesPath() + QLatin1Char('/') + name);
}

QUrl HelpPageUrl(const QString& page)
{
    return ResourceFileUrl(QStringLiteral("help/") + page);
}
