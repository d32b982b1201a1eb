#pragma once
#include "ui/HostProgram.h"

namespace mendora {

// What the shared window parts need of the repair program.
class RepairHost : public HostProgram
{
public:
    QColor TitleTextColour() const override;
    QString ProductTitle() const override;
    QString WindowTitle() const override;
    QString ResourcesPath() const override;
    void ShowMessage(int type, const QString& text, int lineCount) const override;
    // Installer media or a bootable volume the program built: quitting powers off.
    bool OwnBootMedia() const override;
    QString LauncherToReopen() const override;
};

} // namespace mendora
