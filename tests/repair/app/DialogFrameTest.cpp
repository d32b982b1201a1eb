#include "repair/app/AboutDlg.h"
#include "repair/app/EFSPasswordDlg.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/PreferencesDialog.h"
#include "repair/app/QLicenseAgreement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>
#include <memory>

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

template <class Dialog>
std::function<std::unique_ptr<QDialog>()> Make()
{
    return [] { return std::make_unique<Dialog>(); };
}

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
};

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
            EXPECT_EQ(DragFrom(*dialog, c.caption), QPoint(25, 15));
            EXPECT_EQ(DragFrom(*dialog, c.caption + 1), QPoint(0, 0));
        } else {
            EXPECT_EQ(DragFrom(*dialog, 5), QPoint(0, 0));
        }

        if (c.escapeRejects) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog.get(), &escape);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            continue;
        }
        int clicks = 0;
        for (auto* button : dialog->findChildren<QPushButton*>())
            QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(dialog.get(), &press);
            EXPECT_EQ(press.isAccepted(), key != Qt::Key_Escape) << key;
        }
        EXPECT_TRUE(dialog->isVisible());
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
    dialog.ShowQuestion(QStringLiteral("Do you want to close Corvane Volume Repair?"));
    EXPECT_TRUE(dialog.YesButton->isVisible());
    EXPECT_EQ(dialog.NoButton->text(), QStringLiteral("No"));
    EXPECT_FALSE(dialog.label_2->pixmap().isNull());
}

} // namespace
