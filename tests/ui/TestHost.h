#pragma once
#include "ui/HostProgram.h"

#include <QColor>
#include <QString>
#include <QStringList>

// A program as the shared window parts see it, set by each test.
class TestHost : public HostProgram
{
public:
    QColor TitleTextColour() const override { return titleColour; }
    QString ProductTitle() const override { return productTitle; }
    QString WindowTitle() const override { return windowTitle; }
    QString ResourcesPath() const override { return resourcesPath; }
    void ShowMessage(int type, const QString& text, int lineCount) const override;
    bool OwnBootMedia() const override { return ownBootMedia; }
    QString LauncherToReopen() const override { return launcher; }

    QColor titleColour{200, 10, 20};
    QString productTitle = QStringLiteral("Test Product");
    QString windowTitle = QStringLiteral("Test Window");
    QString resourcesPath;
    bool ownBootMedia = false;
    QString launcher;
    // Each message shown: "<type>|<lineCount>|<text>".
    mutable QStringList messages;
};

// The host every test of this program sees; each test puts back what it changed.
TestHost& TheTestHost();
