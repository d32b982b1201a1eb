#pragma once
#include "recovery/engine/results/FoundRecord.h"
#include "ScanSummary.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/results/ScanResults.h"
#include "ui/PathText.h"

#include <QSettings>
#include <QStringList>
#include <QTextEdit>

#include <gtest/gtest.h>

// A results window that takes HFS entries by hand as a scanner hands them
// over, its drive record the current drive.
class TreeWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloseAllScanSummaries(); // one an earlier test left open is not this window's
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        drive.bFileSystem = 0;
        App().m_pCurrentDrive = &drive;
        window = new ScanResults;
        window->ResetScanState();
    }
    void TearDown() override
    {
        window->ClearResultLists();
        delete window;
        GlobalApp& app = App();
        app.m_pCurrentDrive = nullptr;
        app.bOpticalSource = 0;
        app.bFillingRightPane = 0;
        app.bListMode = 0;
    }
    // The entry the window keeps for the record.
    tagNTDIR* Add(quint32 id, quint32 parent, bool folder, const QString& name, quint64 size = 0)
    {
        tagNTDIR r = Record(id, parent, folder, 8, size);
        auto buffer = Name(name);
        window->AddEntryToTree(&r, buffer.data(), kModeHfs);
        return App().m_hashEntryById.values(id).first();
    }
    // Every modal message is noted in messages and accepted.
    void NoteMessages()
    {
        SetModalAnswerer([this](QDialog& dialog) {
            const auto* text = dialog.findChild<QTextEdit*>();
            messages << (text ? WithoutPathMarks(text->toPlainText()).trimmed() : QString());
            return int(QDialog::Accepted);
        });
    }

    TempDir settingsDir;
    Drive drive{};
    ScanResults* window = nullptr;
    QStringList messages;
};
