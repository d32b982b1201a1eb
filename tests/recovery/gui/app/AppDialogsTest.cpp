/*
 * Drives the program's dialogs through their own widgets and checks what they show, open and
 * store. Each Bundle supplies the configuration for its scope and has to exist before the dialog
 * that reads it. Dialogs that run modally are answered by a ClickAnswer or by a function given to
 * SetModalAnswerer, installed before the dialog runs. Links are collected by a UrlCatcher, so a
 * test can compare the exact list of addresses opened.
 */
#include "recovery/gui/results/FileMask.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/HighSierraRecoveryModeInfo.h"
#include "recovery/gui/app/LabServiceDialogs.h"
#include "recovery/engine/app/ProductConfig.h"
#include "recovery/gui/app/QLicenseAgreement.h"

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "common/PropertyList.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMovie>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

TEST(Agreement, OnlyIAgreeCountsAsAgreement)
{
    // The inner scope ends the first dialog and its answerer before the second pair is set up, so
    // the two answers cannot mix.
    Bundle bundle({});
    {
        QLicenseAgreement dialog;
        ClickAnswer disagree("DisagreeButton");
        EXPECT_FALSE(UserAgreed(dialog));
        EXPECT_TRUE(dialog.ui.DisagreeButton->isChecked());
        EXPECT_FALSE(dialog.ui.AgreeButton->isChecked());
    }
    QLicenseAgreement dialog;
    ClickAnswer agree("AgreeButton");
    EXPECT_TRUE(UserAgreed(dialog));
}

TEST(Agreement, EscapeLeavesItOpenAndReturnPressesOnlyIAgree)
{
    Bundle bundle({});
    QLicenseAgreement dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // QDialog by itself rejects on Escape; here the dialog has to stay open and still take the
    // answer that follows.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.activateWindow();
    dialog.ui.AgreeButton->setFocus();
    QTest::keyClick(dialog.ui.AgreeButton, Qt::Key_Return);
    EXPECT_TRUE(dialog.ui.AgreeButton->isChecked());
    EXPECT_FALSE(dialog.ui.DisagreeButton->isChecked());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(Agreement, TextIsShownAsPlainTextAndAMissingFileLeavesItEmpty)
{
    Bundle bundle({});
    {
        QLicenseAgreement dialog;
        EXPECT_TRUE(dialog.ui.AgreementTextEdit->toPlainText().isEmpty());
    }
    // The dialog takes the text when it is constructed, so the file is written and closed first.
    // Had the text been read as rich text, toPlainText would return it without the <b> tags.
    QFile eula(bundle.file("Eula.txt"));
    ASSERT_TRUE(eula.open(QIODevice::WriteOnly));
    eula.write("<b>Terms</b>\nSecond line");
    eula.close();
    QLicenseAgreement dialog;
    EXPECT_EQ(dialog.ui.AgreementTextEdit->toPlainText(), "<b>Terms</b>\nSecond line");
}

TEST(LabService, ConfiguredTextAndLink)
{
    UrlCatcher urls;
    {
        // Empty values stand for a configuration without a laboratory: the label falls back to a
        // built-in sentence and the button opens nothing.
        Bundle bundle({{"LabServiceText", ""}, {"LabServiceLink", ""}});
        LabServiceDlg dialog;
        EXPECT_EQ(dialog.ui.ServiceCountryLabel->text(), "Corvane Data Recovery offers such laboratory services.");
        dialog.ui.GoToLabButton->click();
        EXPECT_TRUE(urls.opened.isEmpty());
    }
    Bundle bundle({{"LabServiceText", "Our lab is near you."},
                   {"LabServiceLink", "https://example.org/lab"}});
    LabServiceDlg dialog;
    EXPECT_EQ(dialog.ui.ServiceCountryLabel->text(), "Our lab is near you.");
    dialog.ui.GoToLabButton->click();
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl("https://example.org/lab")});
    // A dialog that has not been finished reports 0, so this shows that the click did not accept
    // it.
    EXPECT_EQ(dialog.result(), 0) << "the link leaves the dialog open";
    ClickAnswer cancel("CancelButton");
    // The Cancel button ends the dialog with Accepted as well, so callers cannot tell a refusal
    // from the result.
    EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
}

TEST(LabConsult, NoOfferWhileTheKeyIsFalseOrAbsent)
{
    for (const QVariant& value : {QVariant(false), QVariant()}) {
        Bundle bundle({});
        // An invalid QVariant stands for the absent key: nothing is written and the bundle stays
        // empty. In both rounds the call returns true, and a count of 0 shows that no dialog was
        // asked.
        if (value.isValid())
            SetConfigValue("LabConsultation", value);
        ClickAnswer close("CloseButton");
        EXPECT_TRUE(MakeLabConsultOffer(nullptr, false, {}));
        EXPECT_EQ(close.asked, 0);
    }
}

TEST(LabConsult, OfferShowsTheNumberAndWritesTheAnswerBack)
{
    // The stored value is the opposite of the tick: ticking the box writes false, which ends
    // further offers, and leaving it clear keeps the key true. The third case does the same
    // through the other key and dialog class.
    const struct { bool forData; bool tick; } cases[] = {{false, true}, {false, false}, {true, true}};
    for (const auto& c : cases) {
        const QString key = c.forData ? "LabConsultationForData" : "LabConsultation";
        Bundle bundle({{key, true}, {"LabConsultationNo", "555 0100"}});
        QString shown;
        SetModalAnswerer([&](QDialog& d) {
            // Both kinds of offer are handled as a LabConsultDlg; the qobject_cast then tells
            // which of them was really opened.
            auto& dialog = static_cast<LabConsultDlg&>(d);
            EXPECT_EQ(c.forData, qobject_cast<LabConsultDlgForData*>(&d) != nullptr);
            shown = dialog.ui.textEdit->toPlainText();
            dialog.ui.checkBox->setChecked(c.tick);
            dialog.ui.CloseButton->click();
            return d.result();
        });
        EXPECT_TRUE(MakeLabConsultOffer(nullptr, c.forData, {"", "We recover data in our lab."}));
        // The answerer refers to locals of this loop round, so it is taken out before they go.
        SetModalAnswerer({});
        // The lines are joined by line breaks, so the empty first line gives the leading one, and
        // the number follows as the last line.
        EXPECT_EQ(shown, "\nWe recover data in our lab.\nCall Us: 555 0100");
        EXPECT_EQ(bundle.PlistValue(key), QVariant(!c.tick));
        EXPECT_EQ(ConfigFlag(key), !c.tick);
    }
}

TEST(LabConsult, LearnMoreOpensThePageAndKeepsTheOfferOpen)
{
    UrlCatcher urls;
    Bundle bundle(Values{{"LabConsultationLink", "https://example.org/consult"}});
    LabConsultDlgForData dialog;
    dialog.ui.LearnMoreButton->click();
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl("https://example.org/consult")});
    EXPECT_EQ(dialog.result(), 0);
}

TEST(LabConsult, UnwritableConfigurationKeepsTheAnswerInTheUserStore)
{
    Bundle bundle({{"LabConsultation", true}});
    SetModalAnswerer([](QDialog& d) {
        // The property list becomes unwritable while the offer is open.
        QFile::remove(App().strPlistPath);
        // A directory in place of the file makes writing fail whatever rights the user running the
        // test has.
        QDir().mkdir(App().strPlistPath);
        auto& dialog = static_cast<LabConsultDlg&>(d);
        dialog.ui.checkBox->setChecked(true);
        dialog.ui.CloseButton->click();
        return d.result();
    });
    EXPECT_TRUE(MakeLabConsultOffer(nullptr, false, {}));
    SetModalAnswerer({});
    // The answer must still be readable although the property list could not take it.
    EXPECT_FALSE(ConfigFlag("LabConsultation"));

    // Once the file can be written again the answer goes there and the store lets go.
    QDir().rmdir(App().strPlistPath);
    EXPECT_TRUE(SetConfigValue("LabConsultation", true));
    EXPECT_EQ(bundle.PlistValue("LabConsultation"), QVariant(true));
    // A value left in the store could go on competing with the one in the property list.
    EXPECT_FALSE(QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"))
                     .contains("Configuration/LabConsultation"));
}

TEST(BusyDialog, StopBeforeStartOnlyClearsAndAnimationRuns)
{
    FileMask mask;
    EXPECT_EQ(mask.size(), QSize(400, 151));
    mask.ui.SearchLabel->setText("Filtering files...");
    // Stopping without a running movie must be harmless, and it clears the caption all the same.
    mask.StopAnimation();
    EXPECT_TRUE(mask.ui.SearchLabel->text().isEmpty());
    mask.StartAnimation();
    ASSERT_NE(mask.ui.MovieLabel->movie(), nullptr);
    EXPECT_EQ(mask.ui.MovieLabel->movie()->state(), QMovie::Running);
    mask.StopAnimation();
    // Stopping detaches the movie from the label instead of leaving its last frame there.
    EXPECT_EQ(mask.ui.MovieLabel->movie(), nullptr);
}

TEST(RecoveryModeInfo, SupportAddressAndLinks)
{
    UrlCatcher urls;
    {
        Bundle bundle({});
        HighSierraRecoveryModeInfo dialog;
        EXPECT_TRUE(dialog.ui.SupportLinkButton->text().isEmpty());
        // The dialog is not shown in this test, so isVisible would be false for every widget;
        // isHidden tells the ones that were hidden on purpose.
        EXPECT_TRUE(dialog.ui.RecoveryModeButton->isHidden());
        EXPECT_TRUE(dialog.ui.InfoLabelText_3->isHidden());
        dialog.ui.SupportLinkButton->click();
        // value(0) gives an empty QUrl if nothing was opened, so the check fails instead of
        // reading past the list. Without an address the button still opens a bare mailto.
        EXPECT_EQ(urls.opened.value(0).scheme(), "mailto");
        EXPECT_TRUE(urls.opened.value(0).path().isEmpty());
    }
    // The list is compared as a whole below, so the link from the first part has to go.
    urls.opened.clear();
    Bundle bundle({{"EmailToSupport", "help@example.org"}, {"RecoveryModeLink", "https://example.org/steps"}});
    App().strDefaultBrowser.clear();
    HighSierraRecoveryModeInfo dialog;
    EXPECT_EQ(dialog.ui.SupportLinkButton->text(), "help@example.org");
    dialog.ui.SupportLinkButton->click();
    dialog.ui.RecoveryModeButton->click();
    EXPECT_EQ(urls.opened, (QList<QUrl>{QUrl("mailto:help@example.org"), QUrl("https://example.org/steps")}));
    ClickAnswer ok("OkButton");
    EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
}

