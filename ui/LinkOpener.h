#pragma once
#include <QString>
#include <QUrl>

#include <functional>

// Opens a web page, a help page or a mail link for the user at the console,
// with the desktop's own handler; never as root for a desktop user. A link
// without a scheme ("Support.htm#enquiry") is a page of the help folder. A link
// that is empty, names a missing file or finds no opener is shown to the user
// in a message; false then.
// When the desktop's opener ends without opening the link (no browser, say),
// a message says that no program could open it, and names the file.
bool OpenLink(const QUrl& url);

// Tests: links go to `catcher` instead of the desktop; an empty one ends that.
void SetLinkCatcher(std::function<void(const QUrl&)> catcher);

// The help page on starting a computer from a bootable USB volume: one name in both programs.
inline constexpr char kBootFromUsbHelpPage[] = "How_to_Boot_from_USB_Drive.htm";

// A page of the bundle's "help" folder as a file link.
QUrl HelpPageUrl(const QString& page);

// A document of the bundle's resources folder as a file link.
QUrl ResourceFileUrl(const QString& name);
