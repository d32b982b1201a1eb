#include "recovery/gui/settings/UpdatePreference.h"
#include "recovery/engine/app/RecoveryProduct.h"
#include "update/QCheckUpdate.h"
#include "update/QDownloadApp.h"
#include "update/QUpdateOffer.h"
#include "update/UpdateSchedule.h"

#include "UpdateTestFiles.h"
#include "UpdateTestSupport.h"

#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"

#include <QComboBox>
#include <QTest>

namespace {

// The schedule store emptied before and after, as on a first start.
struct FreshSchedule {
    FreshSchedule() { OpenScheduleStore()->clear(); }
    ~FreshSchedule() { OpenScheduleStore()->clear(); }
};

// Answers every message box and keeps its text.
struct Messages {
    Messages()
    {
        SetModalAnswerer([this](QDialog& dialog) {
            if (auto* box = dynamic_cast<ExtendedSmallMessageDlg*>(&dialog))
                texts.append(box->ui.textEdit->toPlainText().trimmed());
            return 0;
        });
    }
    ~Messages() { SetModalAnswerer({}); }
    QStringList texts;
};

// A server with an update, and a bundle it can replace.
class UpdateDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.error().isEmpty()) << m_server.error().toStdString();
        m_config = std::make_unique<UpdateConfig>(m_server.Link());
        UpdateCaCertificates() = {m_server.Certificate()};
        SetUpdatePublicKey(MakeSigningKeys(m_dir));
        m_installed = m_dir.file("Applications/Salvora.app");
        MakeBundle(m_installed, "old program");
        MakeBundle(m_dir.file("new/Salvora.app"), "new program");
        m_archive = ZipBundle(m_dir.file("new"), m_dir.file("Salvora.zip"));
        m_server.Put("/updates/Salvora.txt", "13.1.0.0  \n");
        m_server.Put("/updates/Salvora.zip", m_archive);
        m_server.Put("/updates/Salvora.zip.sig", Sign(m_dir, m_dir.file("key.pem"), m_archive));
    }

    // Presses "Check for Updates " and waits for the check to end.
    QCheckUpdate* CheckOnRequest(UpdatePreference& dialog)
    {
        QTest::mouseClick(dialog.findChild<QPushButton*>("CheckUpdateButton"), Qt::LeftButton);
        QCheckUpdate* check = dialog.LastCheck();
        EXPECT_NE(check, nullptr);
        if (check) {
            EXPECT_TRUE(QTest::qWaitFor([check] { return check->IsDone(); }, 20000));
        }
        return check;
    }

    // Presses the offer's update button; the download dialog then runs to its end.
    QDownloadApp* Download(QCheckUpdate* check, const QString& bundle = {})
    {
        auto* offer = qobject_cast<QUpdateOffer*>(check->Offer());
        EXPECT_NE(offer, nullptr);
        if (!offer)
            return nullptr;
        QTest::mouseClick(offer->findChild<QPushButton*>("UpdateButton"), Qt::LeftButton);
        auto* download = qobject_cast<QDownloadApp*>(offer->Download());
        EXPECT_NE(download, nullptr);
        if (!download)
            return nullptr;
        download->SetBundlePath(bundle.isEmpty() ? m_installed : bundle);
        EXPECT_TRUE(QTest::qWaitFor([download] { return !download->ui.OkButton->isHidden(); }, 20000));
        return download;
    }

    UpdateTestServer m_server{true};
    TempDir m_dir;
    std::unique_ptr<UpdateConfig> m_config;
    QString m_installed;
    QByteArray m_archive;
    FreshSchedule m_schedule;
};

} // namespace

TEST_F(UpdateDialogs, FirstStartThenOffSurvivesTheNextStart)
{
    {
        UpdatePreference dialog;
        auto* box = dialog.findChild<QCheckBox*>("CheckForUpdateCheckBox");
        auto* interval = dialog.findChild<QComboBox*>("comboBoxUpdates");
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(interval->currentText(), QStringLiteral("Weekly"));
        EXPECT_EQ(OpenScheduleStore()->value("LastUpdateCheck").toInt(), QDate::currentDate().dayOfWeek());
        box->setChecked(false);
        EXPECT_FALSE(interval->isEnabled());
        QTest::mouseClick(dialog.findChild<QPushButton*>("CloseButton"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isHidden());
    }
    UpdatePreference nextStart;
    EXPECT_FALSE(nextStart.findChild<QCheckBox*>("CheckForUpdateCheckBox")->isChecked());
    EXPECT_FALSE(nextStart.findChild<QComboBox*>("comboBoxUpdates")->isEnabled());
    nextStart.OnCheckUpdateInitially();
    EXPECT_TRUE(nextStart.findChildren<QCheckUpdate*>().isEmpty()) << "off: no check at start-up";
}

TEST_F(UpdateDialogs, CheckOnRequestWhenNothingIsNewer)
{
    m_server.Put("/updates/Salvora.txt", "13.0.0.0\n");
    Messages messages;
    UpdatePreference dialog;
    QTest::mouseClick(dialog.findChild<QPushButton*>("CheckUpdateButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, 20000));
    EXPECT_EQ(messages.texts, QStringList{"Your Software has all latest updates installed."});
    EXPECT_EQ(dialog.LastCheck()->Offer(), nullptr);
}

TEST_F(UpdateDialogs, FailedCheckOnRequestSaysSo)
{
    m_server.Put("/updates/Salvora.txt", UpdateTestServer::Reply{404, "Not Found", {}});
    Messages messages;
    UpdatePreference dialog;
    QTest::mouseClick(dialog.findChild<QPushButton*>("CheckUpdateButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, 20000));
    EXPECT_EQ(messages.texts, QStringList{"Could not check for updates. Failed: Not Found"});
}

TEST_F(UpdateDialogs, MinorOfferDownloadsAndInstalls)
{
    Messages messages;
    UpdatePreference dialog;
    QCheckUpdate* check = CheckOnRequest(dialog);
    ASSERT_NE(check, nullptr);
    auto* offer = qobject_cast<QShowUpdate*>(check->Offer());
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(offer->isVisible());
    EXPECT_EQ(offer->textEdit->toPlainText().toStdString(),
              "New version details: \nUpdate: Corvane Bramkin Mac Data Recovery 13.1.0.0  \n");
    EXPECT_EQ(softwareUpdate().kind, QStringLiteral("Minor"));
    EXPECT_EQ(softwareUpdate().version, QStringLiteral("13.1.0.0"));
    EXPECT_EQ(softwareUpdate().title, QStringLiteral("Minor Update"));

    QDownloadApp* download = Download(check);
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->Installed());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_FALSE(QFile::exists(VersionTxtPath(RecoveryProduct())));
    EXPECT_EQ(ReadAll(m_installed + "/Contents/MacOS/Salvora"), QByteArray("new program"));
    EXPECT_TRUE(download->ui.RestartLabel->text().contains("Update successfully installed"));

    QTest::mouseClick(download->ui.OkButton, Qt::LeftButton);
    EXPECT_EQ(StoredVersionLine(RecoveryProduct()), QStringLiteral("13.1.0.0"));
    EXPECT_EQ(OpenVersionStore(RecoveryProduct())->value("VUpdate").toString(), QStringLiteral("Minor Update"));
    // The next check finds the installed version.
    QCheckUpdate* again = CheckOnRequest(dialog);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Offer(), nullptr);
}

TEST_F(UpdateDialogs, FailedDownloadsKeepTheProgramAndOfferClose)
{
    const struct {
        const char* what;
        UpdateTestServer::Reply archive;
        QByteArray signature;
        const char* text;
    } cases[] = {
        {"404", {404, "Not Found", {}}, {}, "Failed: Not Found"},
        {"bad signature", {200, "OK", m_archive}, Sign(m_dir, m_dir.file("other.pem"), m_archive),
         "Failed: The update's signature is not valid. The installed program was not changed."},
    };
    for (const auto& c : cases) {
        m_server.Put("/updates/Salvora.txt", "14.0.0.0\n");
        m_server.Put("/updates/Salvora.zip", c.archive);
        if (!c.signature.isEmpty())
            m_server.Put("/updates/Salvora.zip.sig", c.signature);
        Messages messages;
        UpdatePreference dialog;
        QCheckUpdate* check = CheckOnRequest(dialog);
        ASSERT_NE(check, nullptr);
        ASSERT_NE(qobject_cast<QMajorUpdate*>(check->Offer()), nullptr) << c.what;
        QDownloadApp* download = Download(check);
        ASSERT_NE(download, nullptr);
        EXPECT_FALSE(download->Installed()) << c.what;
        EXPECT_EQ(download->ui.DownLoadProgressLabel->text(), QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(messages.texts, QStringList{QString::fromLatin1(c.text)}) << c.what;
        EXPECT_EQ(ReadAll(m_installed + "/Contents/MacOS/Salvora"), QByteArray("old program")) << c.what;
        EXPECT_EQ(download->ui.OkButton->text(), QStringLiteral("Close"));
        QTest::mouseClick(download->ui.OkButton, Qt::LeftButton);
        EXPECT_TRUE(download->isHidden());
        EXPECT_TRUE(StoredVersionLine(RecoveryProduct()).isEmpty()) << "nothing recorded";
    }
}

TEST_F(UpdateDialogs, RepairProgramsOfferAndInstallNameIt)
{
    const UpdateProduct repair = m_config->Repair();
    const QString installed = m_dir.file("Applications/Mendora.app");
    PublishRepairUpdate(m_dir, m_server);
    Messages messages;
    QWidget page; // the repair program's preferences dialog
    const auto check = [&](const char* line) {
        m_server.Put("/updates/Mendora.txt", line);
        auto* c = new QCheckUpdate(&page, true, repair);
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->IsDone(); }, 20000));
        return c;
    };

    auto* major = qobject_cast<QMajorUpdate*>(check("4.0.0.0\n")->Offer());
    ASSERT_NE(major, nullptr);
    EXPECT_EQ(major->windowTitle(), QStringLiteral("Corvane Volume Repair"));
    EXPECT_EQ(major->label->text(), QStringLiteral("A new version of Corvane Volume Repair is available."));
    for (const QLabel* label : major->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("Bramkin")) << label->objectName().toStdString();
    EXPECT_EQ(softwareUpdate().kind, QStringLiteral("Major"));
    EXPECT_EQ(softwareUpdate().title, QStringLiteral("Major Update"));

    QCheckUpdate* minor = check("  3.1.0.0 \n");
    auto* offer = qobject_cast<QShowUpdate*>(minor->Offer());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->label->text(), QStringLiteral("Corvane Volume Repair"));
    EXPECT_EQ(offer->textEdit->toPlainText().toStdString(), "New version details: \nUpdate: Corvane Volume Repair   3.1.0.0 \n");
    EXPECT_EQ(softwareUpdate().kind, QStringLiteral("Minor"));
    EXPECT_EQ(softwareUpdate().version, QStringLiteral("3.1.0.0"));

    QDownloadApp* download = Download(minor, installed);
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->Installed()) << messages.texts.join('|').toStdString();
    EXPECT_EQ(download->windowTitle(), QStringLiteral("Corvane Volume Repair"));
    EXPECT_TRUE(download->ui.RestartLabel->text().contains(
        "Update of Corvane Volume Repair downloaded and installed successfully."));
    EXPECT_FALSE(download->ui.RestartLabel->text().contains("Bramkin"));
    EXPECT_EQ(ReadAll(installed + "/Contents/MacOS/Mendora"), QByteArray("new repair program"));
    EXPECT_EQ(ReadAll(m_installed + "/Contents/MacOS/Salvora"), QByteArray("old program"));
    EXPECT_FALSE(QFile::exists(VersionTxtPath(repair)));
    for (const QString& request : m_server.Requests())
        EXPECT_FALSE(request.contains("Salvora")) << request.toStdString();

    QTest::mouseClick(download->ui.OkButton, Qt::LeftButton);
    EXPECT_EQ(StoredVersionLine(repair), QStringLiteral("3.1.0.0"));
    EXPECT_EQ(OpenVersionStore(repair)->value("VInfoType").toString(), QStringLiteral("Minor"));
    EXPECT_TRUE(StoredVersionLine(RecoveryProduct()).isEmpty());
}
