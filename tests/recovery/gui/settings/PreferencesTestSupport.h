#pragma once
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/settings/SavingFilter.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

// Every modal dialog of a test: its text is kept and the named button clicked
// (none: the dialog just ends).
class MessageCatcher
{
public:
    explicit MessageCatcher(const char* button = "OkButton")
    {
        SetModalAnswerer([this, button](QDialog& dialog) {
            QString text;
            for (const QTextEdit* area : dialog.findChildren<QTextEdit*>())
                text += area->toPlainText().trimmed();
            messages << text;
            if (auto* b = dialog.findChild<QAbstractButton*>(QString::fromLatin1(button)))
                b->click();
            return dialog.result();
        });
    }
    ~MessageCatcher() { SetModalAnswerer({}); }

    QStringList messages;
};

// The program's state that the preferences change, on a private copy of the
// shipped "HeaderFile.cfg" and an empty settings store; put back afterwards.
class PreferencesState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalApp& app = App();
        savedPath = app.strHeaderFilePath;
        savedTypes = std::atomic_load(&app.m_SelectedFileTypes);
        app.strHeaderFilePath = dir.file("HeaderFile.cfg");
        ASSERT_TRUE(QFile::copy(QStringLiteral(SALVORA_HEADER_FILE), app.strHeaderFilePath));
        QFile::setPermissions(app.strHeaderFilePath, QFile::ReadOwner | QFile::WriteOwner);
        app.LoadHeaderFile();
        Store().clear();
    }
    void TearDown() override
    {
        GlobalApp& app = App();
        FreeMaskList(app);
        app.bExcludeMasks = 0;
        app.dwHeaderError = 0;
        app.dwSmallDiskThreshold = 0;
        app.strHeaderFilePath = savedPath;
        app.LoadHeaderFile();
        std::atomic_store(&app.m_SelectedFileTypes, savedTypes);
        Store().clear();
    }
    static QSettings Store() { return QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")); }

    TempDir dir;
    QString savedPath;
    SelectedFileTypesPtr savedTypes;
};
