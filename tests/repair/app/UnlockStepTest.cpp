/*
 * Runs the passphrase step with a scripted user and a fake unlock tool, and checks how the step
 * ends, what the tool receives and that the passphrase stays masked. The answerer must be set
 * before RunUnlockStep, because the step opens a modal dialog that nobody else would close.
 */
#include "repair/app/EFSPasswordDlg.h"

#include "RecordingTools.h"
#include "ui/ModalQuestion.h"

#include <functional>

#include <gtest/gtest.h>

using namespace mendora;

namespace {

// Answers the passphrase dialog as a user would: types, then presses a button or Escape.
struct Answer {
    QString typed;
    const char* button;   // "UnlockButton", "CancelButton", or nullptr for Escape
    QString shown;        // what the field displayed while typed
};

// Keeps only the pointer and writes the displayed text back through it, so the Answer must live
// until the answerer is replaced.
void AnswerWith(Answer* answer)
{
    SetModalAnswerer([answer](QDialog& dialog) {
        auto* d = qobject_cast<EFSPasswordDlg*>(&dialog);
        EXPECT_TRUE(d);
        // EXPECT_TRUE records the failure but goes on, so a dialog of another type is turned away
        // here before it is used.
        if (!d)
            return int(QDialog::Rejected);
        d->PasswordLineEdit->setText(answer->typed);
        // displayText() returns what is seen, the mask characters; text() would return the
        // passphrase itself.
        answer->shown = d->PasswordLineEdit->displayText();
        if (!answer->button) {
            d->reject();
            return d->result();
        }
        d->findChild<QPushButton*>(QLatin1String(answer->button))->click();
        return d->result();
    });
}

} // namespace

TEST(UnlockStep, EachAnswerEndsTheStepItsWay)
{
    // Also given to the cases that must not start the tool, so a success there could only come
    // from running it.
    const QByteArray both = "Logical Volume successfully unlocked\nLogical Volume successfully attached as disk3\n";
    const struct {
        const char* name;
        const char* typed;
        const char* button;
        QByteArray output;
        UnlockStep step;
        bool toolRuns;
    } cases[] = {
        {"Escape", "secret", nullptr, both, UnlockStep::Closed, false},
        {"Cancel", "secret", "CancelButton", both, UnlockStep::Cancelled, false},
        {"empty passphrase", "", "UnlockButton", both, UnlockStep::Failed, false},
        {"unlocked", "secret", "UnlockButton", both, UnlockStep::Unlocked, true},
        {"wrong passphrase", "secret", "UnlockButton", "Error: -69749: Unable to unlock\n", UnlockStep::Failed, true},
        {"already unlocked", "secret", "UnlockButton", "", UnlockStep::AlreadyUnlocked, true},
    };
    for (const auto& c : cases) {
        // The second argument is 0 in each case, so for the cases that run the tool only its
        // output decides the step.
        FakeUnlockTool tool(c.output, 0);
        Answer answer{QString::fromUtf8(c.typed), c.button, {}};
        AnswerWith(&answer);
        EXPECT_EQ(RunUnlockStep(QStringLiteral("5A1D3E7C-0000-4000-8000-00000000AB12")), c.step) << c.name;
        SetModalAnswerer({});
        // The passphrase must not be among the arguments, which other processes can list; it goes
        // in as input.
        EXPECT_EQ(tool.Arguments(), c.toolRuns ? QByteArray("corestorage\nunlockVolume\n"
                                                            "5A1D3E7C-0000-4000-8000-00000000AB12\n-stdinpassphrase\n")
                                               : QByteArray()) << c.name;
        if (c.toolRuns) {
            // An exact match, so a line break added after the passphrase would fail.
            EXPECT_EQ(tool.Input(), QByteArray(c.typed)) << c.name;
        }
        EXPECT_FALSE(answer.shown.contains(QLatin1String("secret"))) << c.name << ": the passphrase shown in clear";
    }
}

// Both buttons accept the dialog; the checked one tells them apart.
TEST(UnlockStep, CancelAcceptsWithOnlyCancelChecked)
{
    EFSPasswordDlg dialog;
    EXPECT_TRUE(dialog.isModal());
    // The mask removes the window type, leaving only the hints to compare.
    EXPECT_EQ(dialog.windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.PasswordLineEdit->echoMode(), QLineEdit::Password);
    dialog.show();
    dialog.CancelButton->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_TRUE(dialog.CancelButton->isChecked());
    EXPECT_FALSE(dialog.UnlockButton->isChecked());
}
