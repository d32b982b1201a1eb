/*
 * Checks the message, question, passphrase and busy dialogs: which result each button gives, what
 * is stored, and how the boxes look. Most tests install a modal answerer that clicks a button in
 * place of the user, then call the function the program calls and compare its answer. ExecClicking
 * instead goes through the dialog's real event loop, where the result codes of exec() matter. The
 * answerer and the settings store outlive a test, so each test that changes them puts them back.
 */
#include "recovery/gui/app/MessageDialogs.h"

#include "GuiTestSupport.h"

#include <QMovie>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the dialog through the real exec(), clicking the button once the loop runs.
template <class Dialog>
int ExecClicking(Dialog& dialog, QAbstractButton* button)
{
    // Queued before RunModal, which blocks until the dialog ends; the click is delivered once
    // exec() handles events. A button that never closes the dialog would leave the test waiting.
    QTimer::singleShot(0, button, [button] { button->click(); });
    SetModalAnswerer([](QDialog& d) { return d.exec(); });
    const int result = RunModal(dialog);
    SetModalAnswerer({});
    return result;
}

// The same store that Bundle clears of its configuration. Each call opens it anew, and the
// temporary object writes its changes out when it is destroyed at the end of the statement.
QSettings InfoStore()
{
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
}

} // namespace

// The object name of a button in the question box, and the answer its click must give.
struct QuestionCase {
    const char* button;
    QuestionAnswer answer;
};

class QuestionTest : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionTest, EachButtonAcceptsAndIsReportedAlone)
{
    ExtendedMessageDlg dialog(1);
    ClickAnswer answer(GetParam().button);
    EXPECT_EQ(AskQuestion(dialog), GetParam().answer);
    int checked = 0;
    // The answer is read from the buttons' checked state, so two checked at once would make it
    // ambiguous.
    for (auto* b : {dialog.ui.ProceedButton, dialog.ui.YesButton, dialog.ui.NoButton, dialog.ui.CancelButton})
        checked += b->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
}

// The last argument names each case after its button, so a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Buttons, QuestionTest,
                         ::testing::Values(QuestionCase{"ProceedButton", QuestionAnswer::Proceed},
                                           QuestionCase{"YesButton", QuestionAnswer::Yes},
                                           QuestionCase{"NoButton", QuestionAnswer::No},
                                           QuestionCase{"CancelButton", QuestionAnswer::Cancel}),
                         [](const auto& info) { return std::string(info.param.button); });

// The result is 1 even for No: it says that a button was used, and only the checked state says
// which.
TEST(QuestionBox, RealExecReturnsOneForAnyButton)
{
    ExtendedMessageDlg dialog(2);
    EXPECT_EQ(ExecClicking(dialog, dialog.ui.NoButton), 1);
    EXPECT_TRUE(dialog.ui.NoButton->isChecked());
}

TEST(QuestionBox, EscapeOrClosingWithoutAButtonIsNoAnswer)
{
    ExtendedMessageDlg dialog(1);
    SetModalAnswerer([](QDialog& d) {
        // The dialog is shown without exec(), so the key press and the close can be tried one
        // after the other from inside the answerer.
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible()) << "Escape closed the question";
        d.close();
        return d.result();
    });
    EXPECT_EQ(AskQuestion(dialog), QuestionAnswer::None);
    SetModalAnswerer({});
}

TEST(QuestionBox, HiddenButtonsTakeNoRoom)
{
    // Which buttons a caller shows: the visible ones sit at the right end of the
    // row (10-pixel margin and end column), in order, 20 pixels apart.
    const QList<QList<const char*>> shown = {
        {"YesButton", "NoButton"},
        {"ProceedButton", "CancelButton"},
        {"YesButton", "NoButton", "CancelButton"},
        {"CancelButton"},
    };
    for (const QList<const char*>& names : shown) {
        ExtendedMessageDlg dialog(1);
        for (QPushButton* b : dialog.ui.frame->findChildren<QPushButton*>())
            b->setVisible(names.contains(b->objectName().toLatin1()));
        // Positions are final only after the layout has run for the shown window, hence the wait.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // QRect::right() is the last pixel inside, hence the extra 1. In a frame 400 wide the last
        // button must end at 379; if it is 80 wide it starts at 300, and the one before it must
        // end at 279, leaving 20 pixels free.
        int right = dialog.ui.frame->width() - 1 - 20;
        for (int i = names.size() - 1; i >= 0; --i) {
            const QRect g = dialog.ui.frame->findChild<QPushButton*>(names[i])->geometry();
            EXPECT_EQ(g.right(), right) << names[i];
            right = g.left() - 1 - 20;
        }
    }
}

TEST(MessageBoxes, PictureFollowsTheMessageType)
{
    // Types 1 to 3 have a picture; 0 and 4 are the values just outside and must leave the label
    // empty.
    const struct { int type; bool picture; } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        ExtendedSmallMessageDlg small(c.type);
        ExtendedMediumMessageDlg medium(c.type);
        ExtendedMessageDlg question(c.type);
        for (QLabel* label : {small.ui.PixmapLabel, medium.ui.PixmapLabel, question.ui.PixmapLabel})
            EXPECT_EQ(!label->pixmap().isNull(), c.picture) << "type " << c.type;
    }
}

TEST(MessageBoxes, OkRejectsTheSmallBoxesAndAcceptsTheMediumOne)
{
    ExtendedSmallMessageDlg small(2);
    // exec() gives 0 for rejected and 1 for accepted, so the result of the small boxes cannot be
    // read as a yes.
    EXPECT_EQ(ExecClicking(small, small.ui.OkButton), 0);
    ImageCreatedMessageDlg image;
    EXPECT_EQ(ExecClicking(image, image.ui.OkButton), 0);
    ExtendedMediumMessageDlg medium(2);
    EXPECT_EQ(ExecClicking(medium, medium.ui.OkButton), 1);
}

TEST(LargePreview, ProceedStoresTheCheckBoxAndLaterPreviewsSkipTheQuestion)
{
    // Starts from no stored choice, or the question would be skipped at once.
    InfoStore().remove("FullDonotAskAgain");
    {
        SetModalAnswerer([](QDialog& d) {
            auto& dialog = static_cast<FullVersionDlg&>(d);
            // The box is ticked before Cancel as well, to show that the tick alone stores nothing.
            dialog.ui.MessageCheck->setChecked(true);
            dialog.ui.CancelButton->click();
            return d.result();
        });
        EXPECT_FALSE(ConfirmLargePreview(nullptr));
        EXPECT_FALSE(InfoStore().contains("FullDonotAskAgain")) << "Cancel changed the setting";
    }
    {
        SetModalAnswerer([](QDialog& d) {
            auto& dialog = static_cast<FullVersionDlg&>(d);
            dialog.ui.MessageCheck->setChecked(true);
            dialog.ui.ProceedButton->click();
            return d.result();
        });
        EXPECT_TRUE(ConfirmLargePreview(nullptr));
        EXPECT_TRUE(InfoStore().value("FullDonotAskAgain").toBool());
    }
    // Would cancel if it were asked, so both the true result and the zero count show that the
    // question was skipped.
    ClickAnswer never("CancelButton");
    EXPECT_TRUE(ConfirmLargePreview(nullptr));
    EXPECT_EQ(never.asked, 0);
    // The setting is kept on disk and would silence the question in later runs.
    InfoStore().remove("FullDonotAskAgain");
}

TEST(Passphrase, OnlyUnlockGivesThePassphrase)
{
    // A value no dialog sets, so a cancelled one that wrote to it would be noticed.
    QString passphrase = "untouched";
    {
        EFSPasswordDlg dialog;
        EXPECT_EQ(dialog.ui.PasswordLineEdit->echoMode(), QLineEdit::Password);
        dialog.ui.PasswordLineEdit->setText("s3cret");
        ClickAnswer cancel("CancelButton");
        EXPECT_FALSE(AskPassphrase(dialog, &passphrase));
        EXPECT_EQ(passphrase, "untouched");
    }
    EFSPasswordDlg dialog;
    dialog.ui.PasswordLineEdit->setText("");
    // The cancelling answerer ended with its block. If it were still alive, its destructor would
    // later remove whichever answerer was then in use.
    ClickAnswer unlock("UnlockButton");
    EXPECT_TRUE(AskPassphrase(dialog, &passphrase));
    EXPECT_EQ(passphrase, "") << "an empty passphrase is handed on like any other";
}

TEST(Passphrase, ReturnInThePasswordFieldDoesNotUnlock)
{
    EFSPasswordDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.ui.PasswordLineEdit->setFocus();
    QTest::keyClicks(dialog.ui.PasswordLineEdit, "abc");
    // Return usually presses a dialog's default button; here it must neither close the dialog nor
    // check Unlock, and the typed text must stay.
    QTest::keyClick(dialog.ui.PasswordLineEdit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.ui.UnlockButton->isChecked());
    EXPECT_EQ(dialog.ui.PasswordLineEdit->text(), "abc");
}

TEST(BusyBoxes, AnimationStartsReplacesAndStops)
{
    ProgressDlg progress;
    progress.ui.InfoLabel->setText("Cleaning temporary list, Please wait...");
    progress.StopAnimation(); // before any start: only clears
    EXPECT_TRUE(progress.ui.InfoLabel->text().isEmpty());

    progress.StartAnimation();
    // Not used again after the second start, which may replace the movie; the label is asked for
    // the current one instead.
    QMovie* first = progress.ui.MovieLabel->movie();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isValid()) << "the scan animation is missing from the resources";
    EXPECT_EQ(first->state(), QMovie::Running);
    progress.StartAnimation();
    ASSERT_NE(progress.ui.MovieLabel->movie(), nullptr);
    EXPECT_EQ(progress.ui.MovieLabel->movie()->state(), QMovie::Running);
    progress.StopAnimation();
    EXPECT_EQ(progress.ui.MovieLabel->movie(), nullptr);

    SwitchToDeepScanDialog deep;
    // Stopping a box that was never started must work here too, with no movie on the label yet.
    deep.StopAnimation();
    deep.StartAnimation();
    EXPECT_EQ(deep.ui.ProgressLabel->movie()->state(), QMovie::Running);
    deep.StopAnimation();
    EXPECT_EQ(deep.ui.ProgressLabel->movie(), nullptr);
}
