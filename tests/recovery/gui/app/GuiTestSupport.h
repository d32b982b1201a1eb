#pragma once
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"

#include "TestSupport.h"
#include "UrlCatcher.h"
#include "common/PropertyList.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

// Answers every modal dialog of the test by clicking a button (found by object
// name); the dialog's result is what RunModal returns. Restores the default answerer when done.
class ClickAnswer
{
public:
    explicit ClickAnswer(const char* buttonName)
    {
        SetModalAnswerer([this, buttonName](QDialog& dialog) {
            ++asked;
            if (auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(buttonName)))
                button->click();
            return dialog.result();
        });
    }
    ~ClickAnswer() { SetModalAnswerer({}); }

    int asked = 0;
};

// Deletes the application-wide objects the home window makes at start-up and clears
// their pointers, as the process's exit would: a later home window would otherwise
// replace them without freeing them (defined with the home window's tests).
void ReleaseStartUpObjects();

using Values = QList<QPair<QString, QVariant>>;

// A bundle's resources folder with its configuration property list.
class Bundle
{
public:
    explicit Bundle(const Values& values)
    {
        App().strResourcesPath = m_dir.path();
        App().strPlistPath = m_dir.file("Salvora.plist");
        PropertyList plist(App().strPlistPath);
        for (const auto& v : values)
            plist.SetValue(v.first, v.second);
        EXPECT_TRUE(plist.Save());
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).remove("Configuration");
    }
    QVariant PlistValue(const QString& key) const { return PropertyList(App().strPlistPath).Value(key); }
    QString file(const QString& name) const { return m_dir.file(name); }
    // Puts an empty file under the resources folder in use (strResourcesPath).
    static void Ship(const QString& name)
    {
        const QString path = App().strResourcesPath + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    }

private:
    TempDir m_dir;
};
