/*
 * Drives the repair program's dialogs with synthetic mouse and key events and checks their size
 * limits, caption drag, key handling, answers and placement. Tables of factories feed the shared
 * tests, so a new dialog gets the same checks by adding a row. The frame table serves twice: once
 * for sizes, keys and dragging, and again for placement over an owner window. Separate tests cover
 * what belongs to one dialog, such as the notice and question modes, the warning's answers and the
 * help link.
 */
#include "repair/app/AboutDlg.h"
#include "repair/app/EFSPasswordDlg.h"
#include "repair/app/BootableSuccess.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/PreferencesDialog.h"
#include "repair/app/QLicenseAgreement.h"
#include "repair/app/RebuildResultDialogs.h"
#include "repair/app/WarningDialog.h"

#include "TestHost.h"
#include "TestSupport.h"
#include "UrlCatcher.h"

#include <QApplication>
#include <QScreen>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

struct FrameCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    QSize initial;
    QSize minimum;
    QSize maximum;
    int caption; // the lowest pixel row whose press drags; -1 for a window that never moves
    bool escapeRejects = false; // standard dialog keys
};

// Returns a factory instead of a dialog because the tables below are filled before main() runs,
// and Qt allows no widget before the QApplication exists. It also gives each test a fresh dialog.
template <class Dialog>
std::function<std::unique_ptr<QDialog>()> Make()
{
    return [] { return std::make_unique<Dialog>(); };
}

// Qt's own default maximum, expected of dialogs that set no upper limit.
const QSize kNoMaximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

const FrameCase kFrames[] = {
    {"InformationClass", Make<InformationClass>(), {440, 161}, {440, 160}, {440, 161}, 30},
    {"CloseWindClass", Make<CloseWindClass>(), {461, 178}, {461, 178}, {461, 178}, 30},
    {"OnReplaceClass", Make<OnReplaceClass>(), {461, 178}, {461, 178}, {461, 178}, 30},
    {"OnCancleClass", Make<OnCancleClass>(), {461, 178}, {461, 0}, kNoMaximum, 30},
    {"AboutDlg", Make<AboutDlg>(), {541, 332}, {0, 0}, kNoMaximum, 30},
    {"PreferencesDialog", Make<PreferencesDialog>(), {484, 227}, {484, 227}, {484, 227}, 38},
    {"QLicenseAgreement", Make<QLicenseAgreement>(), {641, 421}, {641, 421}, {641, 421}, -1, true},
    {"EFSPasswordDlg", Make<EFSPasswordDlg>(), {494, 173}, {0, 0}, kNoMaximum, -1, true},
    {"WarningDialog", Make<WarningDialog>(), {491, 191}, {491, 191}, {491, 191}, 30},
    {"BootableSuccess", Make<BootableSuccess>(), {460, 218}, {460, 218}, {460, 218}, 30},
    {"RebuildComplete", Make<RebuildComplete>(), {369, 158}, {0, 0}, kNoMaximum, 30},
    {"RebuildFailed", Make<RebuildFailed>(), {491, 191}, {491, 191}, {491, 191}, 30},
};

// Delivers the event at once and straight to the target, so a child widget under the point does
// not take it and the caller can read the result right after. As in Qt's real events, a move names
// no button of its own; the buttons still down are in `held`.
void Send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons held)
{
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses at pixel row `y`, drags 25 pixels right and 15 down, releases; how far the window went.
QPoint DragFrom(QDialog& dialog, int y)
{
    const QPoint start = dialog.pos();
    const QPoint press(dialog.width() - 5, y);
    Send(&dialog, QEvent::MouseButtonPress, press, Qt::LeftButton);
    Send(&dialog, QEvent::MouseMove, press + QPoint(25, 15), Qt::LeftButton);
    // Nothing is held any more at the release, since Qt reports the buttons as they are after the
    // event.
    Send(&dialog, QEvent::MouseButtonRelease, press + QPoint(25, 15), Qt::NoButton);
    return dialog.pos() - start;
}

TEST(RepairDialogFrames, SizesKeysAndCaptionDrag)
{
    for (const auto& c : kFrames) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        EXPECT_EQ(dialog->size(), c.initial);
        EXPECT_EQ(dialog->minimumSize(), c.minimum);
        EXPECT_EQ(dialog->maximumSize(), c.maximum);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        dialog->move(100, 100);
        dialog->show();

        if (c.caption >= 0) {
            // Both sides of the edge are pressed: with a caption of 30, row 30 moves the window by
            // the whole (25, 15) and row 31 leaves it where it is.
            EXPECT_EQ(DragFrom(*dialog, c.caption), QPoint(25, 15));
            EXPECT_EQ(DragFrom(*dialog, c.caption + 1), QPoint(0, 0));
        } else {
            // Row 5 would lie inside the caption of any dialog here that can be dragged, so
            // standing still shows there is none.
            EXPECT_EQ(DragFrom(*dialog, 5), QPoint(0, 0));
        }

        // Escape has closed this dialog, so the remaining checks, which expect it to stay open,
        // are skipped.
        if (c.escapeRejects) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog.get(), &escape);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            continue;
        }
        // QDialog by itself clicks a default button on Return. Counting the clicks of every push
        // button shows that these dialogs swallow the key instead.
        int clicks = 0;
        for (auto* button : dialog->findChildren<QPushButton*>())
            QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(dialog.get(), &press);
            // Return and Enter must come back accepted and Escape not accepted, yet none of the
            // three may close the dialog.
            EXPECT_EQ(press.isAccepted(), key != Qt::Key_Escape) << key;
        }
        EXPECT_TRUE(dialog->isVisible());
        // 0 is also QDialog::Rejected, so only the visibility check above tells an open dialog
        // from a rejected one.
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_EQ(clicks, 0);
    }
}

struct MessageCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
};

const MessageCase kMessages[] = {
    {"InformationClass", Make<InformationClass>()},
    {"CloseWindClass", Make<CloseWindClass>()},
    {"OnReplaceClass", Make<OnReplaceClass>()},
    {"OnCancleClass", Make<OnCancleClass>()},
};

// Finds the button by its object name, and gives null if the dialog has no such child.
QPushButton* Button(QDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Yes does nothing of its own; the owner's slots see both answers; No hides the dialog.
TEST(RepairMessageDialogs, AnswersReachTheOwnersSlots)
{
    for (const auto& c : kMessages) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        QPushButton* yes = Button(*dialog, "YesButton");
        QPushButton* no = Button(*dialog, "NoButton");
        ASSERT_TRUE(yes && no);
        EXPECT_EQ(yes->text(), QStringLiteral("Yes"));
        EXPECT_EQ(no->text(), QStringLiteral("No"));

        yes->click();
        EXPECT_TRUE(dialog->isVisible()) << "Yes with nothing connected";

        // Connected only after the first click on Yes, so the list holds just the two later
        // answers, in the order they were given.
        QStringList answers;
        QObject::connect(yes, &QPushButton::clicked, [&answers] { answers << QStringLiteral("yes"); });
        QObject::connect(no, &QPushButton::clicked, [&answers] { answers << QStringLiteral("no"); });
        yes->click();
        EXPECT_TRUE(dialog->isVisible());
        no->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(answers, (QStringList{QStringLiteral("yes"), QStringLiteral("no")}));
    }
}

// A notice hides Yes and says OK; a question later puts both back.
TEST(RepairMessageDialogs, NoticeThenQuestionFromOneDialog)
{
    InformationClass dialog;
    dialog.ShowNotice(QStringLiteral("Application Running."), true);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.YesButton->isVisible());
    EXPECT_EQ(dialog.NoButton->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.Info_lbl->text(), QStringLiteral("Application Running."));
    dialog.NoButton->click();
    // Same dialog as the notice, so the hidden Yes button and the "OK" text have to be undone here
    // and not only set up in the constructor.
    dialog.ShowQuestion(QStringLiteral("Do you want to close Corvane Volume Repair?"));
    EXPECT_TRUE(dialog.YesButton->isVisible());
    EXPECT_EQ(dialog.NoButton->text(), QStringLiteral("No"));
    EXPECT_FALSE(dialog.label_2->pixmap().isNull());
}

// "Yes" accepts with ContinueButton checked; "No" rejects and leaves it unchecked.
TEST(RepairBootableDialogs, WarningAnswers)
{
    struct Case {
        const char* button;
        int result;
        bool confirmed;
    };
    for (const Case c : {Case{"ContinueButton", QDialog::Accepted, true}, Case{"CancelButton", QDialog::Rejected, false}}) {
        WarningDialog warning;
        warning.show();
        Button(warning, c.button)->click();
        EXPECT_FALSE(warning.isVisible()) << c.button;
        EXPECT_EQ(warning.result(), c.result) << c.button;
        EXPECT_EQ(warning.ContinueButton->isChecked(), c.confirmed) << c.button;
        // Confirmed() takes the dialog's result, so this checks that it agrees with the button's
        // checked state after either answer.
        EXPECT_EQ(warning.Confirmed(warning.result()), c.confirmed) << c.button;
    }
}

// Centred across and 50 pixels above the middle of the desktop: (154, 154) on
// 800 x 600, (154, 254) on the 800 x 800 offscreen desktop.
TEST(RepairBootableDialogs, WarningPlacesItself)
{
    const QSize desktop = QApplication::primaryScreen()->virtualGeometry().size();
    ASSERT_EQ(desktop.width(), 800);
    WarningDialog warning;
    // For the 491 x 191 dialog, (800 - 491) / 2 gives 154 across. Down, (600 - 191) / 2 - 50 is
    // 154 and (800 - 191) / 2 - 50 is 254, each division dropping the half.
    EXPECT_EQ(warning.pos(), QPoint(154, desktop.height() == 600 ? 154 : (desktop.height() - 191) / 2 - 50));
}

// The link opens the bundle's help page on starting from the volume, as a file
// link whose blanks survive; the dialog stays.
TEST(RepairBootableDialogs, SuccessLinkOpensTheHelpPage)
{
    TempDir top;
    // The blank and the '#' matter: in a link pasted together as plain text, '#' would start a
    // fragment and cut the path short.
    const QString folder = top.file(QStringLiteral("My Repair #1"));
    QDir().mkpath(folder + QStringLiteral("/help"));
    QFile page(folder + QStringLiteral("/help/How_to_Boot_from_USB_Drive.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    TestHost& host = TheTestHost();
    const TestHost saved = host;
    host.resourcesPath = folder;
    BootableSuccess success;
    success.show();
    UrlCatcher catcher;
    success.linlKable->click();
    // Put back before the assertions, because a failed ASSERT returns from the test and later
    // tests would still see the temporary folder.
    host = saved;
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(page.fileName()));
    EXPECT_TRUE(success.isVisible());
    success.okbutton->click();
    EXPECT_FALSE(success.isVisible());
}

} // namespace

namespace {

// Every dialog opens wholly on the screen, centred over the window it belongs
// to as far as the screen lets it; one taller than the room there keeps its
// caption on the screen.
TEST(RepairDialogPlacement, DialogsOpenOnTheScreenCentredOverTheirOwner)
{
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // Placed off the middle on purpose: on an 800 x 800 desktop the owner's centre is near (380,
    // 225), so a dialog centred on the screen would fail.
    owner.setGeometry(desk.left() + 60, desk.top() + 45, 640, 360);
    owner.show();
    // The factories pass no parent, so the active window is what tells which window the dialogs
    // belong to.
    QApplication::setActiveWindow(&owner);
    ASSERT_EQ(QApplication::activeWindow(), &owner);
    // Twelve detail lines make this dialog taller than its usual size, to test the case where
    // centring alone may push it off the screen.
    const auto tall = [] {
        auto d = std::make_unique<RebuildComplete>();
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("Items placed back in their folders: %1").arg(i);
        d->SetDetails(lines);
        return std::unique_ptr<QDialog>(std::move(d));
    };
    std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs{{"tall RebuildComplete", tall}};
    for (const auto& c : kFrames)
        dialogs.emplace_back(c.name, c.make);
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        const QRect at = dialog->frameGeometry();
        if (at.height() <= desk.height()) {
            EXPECT_TRUE(desk.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        } else {
            // It cannot fit, so the top edge, where the caption is, must be the part that stays
            // visible.
            EXPECT_EQ(at.top(), desk.top());
        }
        const QPoint centred = owner.frameGeometry().center() - QPoint(at.width() / 2, at.height() / 2);
        // Centring is demanded only where the centred dialog would fit on the screen; elsewhere
        // staying on the screen comes first. One pixel is allowed for halving odd sizes.
        if (desk.contains(QRect(centred, at.size()))) {
            EXPECT_LE((at.topLeft() - centred).manhattanLength(), 1);
        }
        dialog->hide();
    }
}

} // namespace
