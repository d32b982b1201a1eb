/*
 * Drives the dialogs around saving files by clicking their buttons directly, and checks the
 * answers they leave behind. The existing-file dialog answers through App() flags and a caller's
 * name buffer, the read-error and abort dialogs through int pointers, and the progress window
 * through the stop flag. Dialogs opened by the code under test are answered by a callback set with
 * SetModalAnswerer, which is taken away again before the locals it refers to go out of scope.
 */
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/save/SavingQuestions.h"
#include "recovery/gui/save/SavingWindows.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>

namespace {

using NameBuffer = std::array<QChar, QSavingFilesThread::kNameBufferUnits>;

// The array starts zeroed and at most 255 units are copied, so a longer text is cut and still has
// a terminating zero at index 255.
NameBuffer Buffer(const QString& text)
{
    NameBuffer b{};
    for (int i = 0; i < text.size() && i < 255; ++i)
        b[size_t(i)] = text.at(i);
    return b;
}

QString Text(const NameBuffer& b)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.data()),
                              QSavingFilesThread::NameLength(reinterpret_cast<const char16_t*>(b.data())));
}

// ASSERT_TRUE returns from this helper only, which is why it must be void; the calling test
// carries on after a failure.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Order of the six flags: skip, skip all, rename, rename all, overwrite, overwrite all. Comparing
// the whole array also shows that no other answer is set.
std::array<quint8, 6> Answers()
{
    const GlobalApp& a = App();
    return {a.bSkip, a.bSkipAll, a.bRename, a.bRenameAll, a.bOverwrite, a.bOverwriteAll};
}

} // namespace

TEST(SavingWindow, SaveStaysOffUntilAFolderIsChosenFromHome)
{
    TempDir dir;
    QSavingMainWindow window;
    EXPECT_FALSE(window.ui.StartRecoveryButton->isEnabled());
    EXPECT_TRUE(window.ui.DestinationLineEdit->isReadOnly());

    QString startedIn;
    QString choice = dir.path();
    // Both locals are captured by reference: clearing choice later turns the same callback into a
    // user who cancels.
    SetModalAnswerer([&](QDialog& d) {
        auto& chooser = static_cast<QFileDialog&>(d);
        startedIn = chooser.directory().absolutePath();
        if (choice.isEmpty())
            return int(QDialog::Rejected);
        chooser.setDirectory(choice);
        return int(QDialog::Accepted);
    });
    window.OnBrowsePath();
    EXPECT_EQ(startedIn, QDir::homePath());
    EXPECT_EQ(window.ui.DestinationLineEdit->text(), dir.path());
    EXPECT_TRUE(window.ui.StartRecoveryButton->isEnabled());
    // A picture to look at beside the other windows' shots.
    EXPECT_TRUE(window.grab().save(QDir(qEnvironmentVariable("SALVORA_FIXTURES")).filePath("saving-window.png")));

    // Cancelling does not keep the earlier folder: the field is emptied and saving is off again.
    choice.clear();
    window.OnBrowsePath();
    EXPECT_TRUE(window.ui.DestinationLineEdit->text().isEmpty());
    EXPECT_FALSE(window.ui.StartRecoveryButton->isEnabled());
    SetModalAnswerer({});

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    window.show();
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_TRUE(window.isVisible()) << "Escape never closes a saving dialog";
}

TEST(SavingQuestions, FileExistsProposesTheFirstFreeCopyAndKeepsWhatIsTyped)
{
    TempDir dir;
    for (const char* name : {"x.txt", "Copy1_x.txt", "Copy2_x.txt"})
        Touch(dir.file(QString::fromLatin1(name)));
    // x.txt, Copy1_x.txt and Copy2_x.txt are all taken, so the first free proposal is Copy3_x.txt.
    // The constructor already writes it to newName, before any button is pressed.
    NameBuffer newName{}, existing = Buffer(QStringLiteral("x.txt"));
    {
        QFileExistDlg dlg(newName.data(), existing.data(), dir.path());
        EXPECT_EQ(dlg.ui.RenameToValueLabel->text(), QStringLiteral("Copy3_x.txt"));
        EXPECT_EQ(Text(newName), QStringLiteral("Copy3_x.txt"));
        EXPECT_TRUE(dlg.grab().save(QDir(qEnvironmentVariable("SALVORA_FIXTURES")).filePath("file-exists.png")));
        dlg.ui.SkipBtn->click();
        EXPECT_EQ(Answers(), (std::array<quint8, 6>{1, 0, 0, 0, 0, 0}));
    }
    {
        QFileExistDlg dlg(newName.data(), existing.data(), dir.path());
        // The buffer still holds the eleven units of Copy3_x.txt; the two typed ones need a zero
        // right after them, or the old tail would be read as part of the name.
        dlg.ui.RenameToValueLabel->setText(QStringLiteral("Co"));
        dlg.ui.RenameBtn->click();
        EXPECT_EQ(Text(newName), QStringLiteral("Co")) << "no remainder of the proposal";
        EXPECT_EQ(Answers(), (std::array<quint8, 6>{0, 0, 1, 0, 0, 0}));
    }
    {
        QFileExistDlg dlg(newName.data(), existing.data(), dir.path());
        dlg.ui.OverAllBtn->click();
        EXPECT_EQ(Answers(), (std::array<quint8, 6>{0, 0, 0, 0, 0, 1}));
    }
    // The longest name: the proposal is cut to the buffer, never past it.
    const QString longest(255, QLatin1Char('n'));
    // Copy1_ plus 255 units would make 261, so the proposal loses its last six and index 255 stays
    // zero. The 400 typed units further down are cut to the same 255.
    existing = Buffer(longest);
    Touch(dir.file(longest));
    QFileExistDlg dlg(newName.data(), existing.data(), dir.path());
    EXPECT_EQ(Text(newName).size(), 255);
    EXPECT_TRUE(Text(newName).startsWith(QStringLiteral("Copy1_n")));
    EXPECT_EQ(newName[255], QChar(0));
    dlg.ui.RenameToValueLabel->setText(QString(400, QLatin1Char('t')));
    dlg.ui.RenameBtn->click();
    EXPECT_EQ(Text(newName).size(), 255);
    // The flag is global and would otherwise reach later tests.
    App().bRename = 0;
}

TEST(SavingQuestions, AbortAndReadErrorAnswers)
{
    struct Case {
        const char* button;
        bool forAll;
        int reply;
    } cases[] = {{"ContinueBtn", false, 10}, {"ContinueBtn", true, 11}, {"IgnoreBtn", false, 20}, {"IgnoreBtn", true, 21}};
    for (const Case& c : cases) {
        // Starting at -1, which no expected answer uses, shows that the dialog really wrote both
        // values. The reply is 10 for continue and 20 for ignore, plus 1 when the box for all is
        // ticked.
        int reply = -1, checked = -1;
        QInfoDlg dlg(&reply, &checked, QStringLiteral("bad sector"));
        dlg.ui.CheckForAll->setChecked(c.forAll);
        dlg.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(reply, c.reply) << c.button;
        EXPECT_EQ(checked, c.forAll ? 1 : 0);
    }
    const char* abortButtons[] = {"continueSaveBtn", "saveAbortBtn", "AbortNowBtn"};
    // The position in the array is the expected answer: 0 continues, 1 and 2 are the two abort
    // buttons.
    for (int i = 0; i < 3; ++i) {
        int answer = -1;
        QAbortSaving dlg(QStringLiteral("f.txt"), &answer);
        EXPECT_TRUE(dlg.ui.labelAbortMsg->text().startsWith(QStringLiteral("f.txt  is not saved completely.")));
        dlg.findChild<QPushButton*>(QString::fromLatin1(abortButtons[i]))->click();
        EXPECT_EQ(answer, i);
    }
}

TEST(SavingProgressWindow, StopAsksAndOnlyYesStops)
{
    QSavingProgress progress;
    progress.ui.prgMsg1->setText(QStringLiteral("Saving Files..."));
    progress.ui.prgMsg2->setText(QStringLiteral("Folder: /home/user/saved/#Root/dir03"));
    progress.ui.prgMsg3->setText(QStringLiteral("File: f07.jpg"));
    progress.ui.prgBarMain->setRange(0, 10);
    progress.ui.prgBarMain->setValue(4);
    progress.ui.prgBarTemp->setValue(60);
    EXPECT_TRUE(progress.grab().save(QDir(qEnvironmentVariable("SALVORA_FIXTURES")).filePath("saving-progress.png")));
    int asked = 0;
    const char* button = "NoButton";
    // The callback presses the button named at that moment, so changing the variable between
    // clicks changes the answer.
    SetModalAnswerer([&](QDialog& d) {
        ++asked;
        d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        return d.result();
    });
    App().bStopFlag = 0;
    App().bBusy = 0;
    progress.ui.stopBtn->click();
    EXPECT_EQ(asked, 0) << "no job, no question";
    App().bBusy = 1;
    progress.ui.stopBtn->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(App().bStopFlag, 0) << "No leaves the save running";
    button = "YesButton";
    progress.ui.stopBtn->click();
    EXPECT_EQ(App().bStopFlag, 1);
    SetModalAnswerer({});
    App().bStopFlag = 0;
    App().bBusy = 0;
}
