#pragma once
#include <QColor>
#include <QString>

// What the shared window parts need of the program that uses them. Each program
// installs its own at start-up; until then a neutral one answers, which shows no
// product title and, at exit, neither powers the machine off nor reopens anything.
class HostProgram
{
public:
    virtual ~HostProgram() = default;

    virtual QColor TitleTextColour() const;
    // The product title of the main windows' title row.
    virtual QString ProductTitle() const;
    // The title the window system shows for the frameless windows.
    virtual QString WindowTitle() const;
    // The bundle folder of help pages and documents.
    virtual QString ResourcesPath() const;
    // A modal message with an OK button: type 1 question, 2 information, 3 warning picture.
    virtual void ShowMessage(int type, const QString& text, int lineCount) const;
    // The program runs from the product's own bootable media: quitting powers the machine off.
    virtual bool OwnBootMedia() const;
    // The launcher to reopen on quitting; empty for none.
    virtual QString LauncherToReopen() const;
};

// Installs the program's answers; the program keeps `host` alive. Null restores the neutral one.
void SetHostProgram(const HostProgram* host);
const HostProgram& Host();
