#include "repair/app/QLicenseAgreement.h"

#include "TestHost.h"
#include "TestSupport.h"

#include "ui/ModalQuestion.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

// The settings files of this test process, with their contents.
QMap<QString, QByteArray> SettingsFiles()
{
    QMap<QString, QByteArray> files;
    const QString root = QFileInfo(QSettings(QStringLiteral("corvane"), QStringLiteral("KGZPreferences")).fileName())
                             .absolutePath();
    for (const QFileInfo& info : QDir(root).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            files[info.fileName()] = file.readAll();
    }
    return files;
}

TEST(RepairAgreement, OnlyIAgreeCountsAndTheDialogStoresNothing)
{
    const struct {
        const char* what;
        std::function<void(QLicenseAgreement&)> answer;
        bool agreed;
    } cases[] = {
        {"I Agree", [](QLicenseAgreement& d) { QTest::mouseClick(d.AgreeButton, Qt::LeftButton); }, true},
        {"Disagree", [](QLicenseAgreement& d) { QTest::mouseClick(d.DisagreeButton, Qt::LeftButton); }, false},
        {"Escape",
         [](QLicenseAgreement& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = SettingsFiles();
        QLicenseAgreement dialog;
        SetModalAnswerer([&c](QDialog& shown) {
            auto& agreement = static_cast<QLicenseAgreement&>(shown);
            agreement.show();
            c.answer(agreement);
            return agreement.result();
        });
        EXPECT_EQ(UserAgreed(dialog), c.agreed);
        SetModalAnswerer({});
        EXPECT_EQ(SettingsFiles(), before);
    }
}

// The agreement text is the help folder's "Eula.txt" as plain text; without it the area is empty.
TEST(RepairAgreement, ShowsTheAgreementFileAsPlainText)
{
    TestHost& host = TheTestHost();
    const TestHost saved = host;
    TempDir help;
    host.resourcesPath = help.path();
    const QString text = QStringLiteral("<b>Not bold</b>\nSecond line, long enough to wrap at the width of the area.");
    {
        QLicenseAgreement missing;
        EXPECT_TRUE(missing.AgreementTextEdit->toPlainText().isEmpty());
    }
    QFile file(help.file("Eula.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    QLicenseAgreement dialog;
    EXPECT_EQ(dialog.AgreementTextEdit->toPlainText(), text);
    EXPECT_EQ(dialog.AgreementTextEdit->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(dialog.AgreementTextEdit->lineWrapMode(), QTextEdit::WidgetWidth);
    host = saved;
}

} // namespace
