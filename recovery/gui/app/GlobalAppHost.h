#pragma once
#include "ui/HostProgram.h"

// The recovery program as the shared window parts see it: read from App() at
// each call, so later changes (the product title set by the splash) show.
class GlobalAppHost : public HostProgram
{
public:
    QColor TitleTextColour() const override;
    QString ProductTitle() const override;
    QString WindowTitle() const override;
    QString ResourcesPath() const override;
    void ShowMessage(int type, const QString& text, int lineCount) const override;
    bool OwnBootMedia() const override;
    QString LauncherToReopen() const override;
};

// Installs it for the shared window parts; the program and its window tests
// call it once at start.
void UseGlobalAppHost();
