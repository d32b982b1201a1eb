#include "GuiTestHost.h"
#include "TestSupport.h"

#include "platform/FontDpi.h"
#include "ui/ModalQuestion.h"
#include "ui/PathText.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSettings>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// What a user would read in the dialog: its title, labels and text boxes.
QStringList DialogTexts(const QDialog& dialog)
{
    QStringList texts{dialog.windowTitle()};
    for (const auto* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    for (const auto* edit : dialog.findChildren<QTextEdit*>())
        texts.append(WithoutPathMarks(edit->toPlainText()));
    texts.removeAll(QString());
    return texts;
}

// A dialog no test expected would wait in exec() for ever: it fails the running test
// with its text and is closed unanswered.
int FailUnexpectedDialog(QDialog& dialog)
{
    ADD_FAILURE() << "unexpected modal dialog " << dialog.metaObject()->className() << ": "
                  << DialogTexts(dialog).join(QStringLiteral(" | ")).toStdString();
    dialog.reject();
    return QDialog::Rejected;
}

} // namespace

int main(int argc, char** argv)
{
    UseDesignFontDpi();
    QApplication app(argc, argv);
    // Each test process keeps its settings stores in a folder of its own: never the
    // user's, and never shared with the tests that run beside it.
    TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Disk names too: the tools a test runs inherit the folder and share its names.
    TempDir driveNames;
    if (qEnvironmentVariableIsEmpty("SALVORA_DRIVE_NAMES_DIR"))
        qputenv("SALVORA_DRIVE_NAMES_DIR", driveNames.path().toUtf8());
    SetDefaultModalAnswerer(FailUnexpectedDialog);
    InstallTestHost();
    ::testing::InitGoogleTest(&argc, argv);
    ClearQuitRequestsAfterEachTest();
    return RUN_ALL_TESTS();
}
