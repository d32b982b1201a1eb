/*
 * Drives an update from download to restart as a chain of signals that the constructor sets off.
 * The archive is fetched first, then its signature, and only when both are in memory does Install
 * hand them to InstallUpdateBundle. Every failure ends in ShowFailure, and the one button serves
 * both outcomes, with m_installed telling OnOk which it is.
 */
#include "update/QDownloadApp.h"

#include "ui/DialogStyle.h"
#include "ui/HostProgram.h"
#include "update/BundleInstall.h"
#include "update/ProgressText.h"
#include "update/UpdateFetch.h"
#include "update/UpdateProtocol.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Upper limits for the two bodies, which UpdateFetch holds in memory: 1 GiB for the archive and 1
// KiB for the signature.
constexpr qint64 kMaxArchive = qint64(1) << 30;
constexpr qint64 kMaxSignature = 1024;

} // namespace

QDownloadApp::QDownloadApp(QWidget* parent, const UpdateProduct& product)
    : Frameless<QDialog>(parent), m_product(product), m_pArchive(new UpdateFetch(this)),
      m_pSignature(new UpdateFetch(this)),
      m_strBundlePath(RunningBundlePath())
{
    ui.setupUi(this);
    ui.OkButton->hide();
    ui.RestartLabel->hide();
    connect(ui.OkButton, &QPushButton::clicked, this, &QDownloadApp::OnOk);
    connect(m_pArchive, &UpdateFetch::HeaderReceived, this, &QDownloadApp::readResponseHeader);
    connect(m_pArchive, &UpdateFetch::Progress, this, &QDownloadApp::updateDataReadProgress);
    connect(m_pArchive, &UpdateFetch::Finished, this, &QDownloadApp::httpDownloadRequestFinished);
    connect(m_pSignature, &UpdateFetch::Finished, this, &QDownloadApp::OnSignatureFinished);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, QString());
    setWindowTitle(m_product.title);
    ui.OkButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveSmall.png")));
    ui.ExeDownLoadProgressBar->setStyleSheet(ProgressBarStyle());
    ui.ExeDownLoadProgressBar->setTextVisible(false);
    MoveCenter(this, 50);
    downloadExe();
}

// Drops the version file's copy first; the offer dialog has already read its line from it. A
// refused address ends here without any request being made.
void QDownloadApp::downloadExe()
{
    QFile::remove(VersionTxtPath(m_product));
    ui.InfoLabel->setText(tr("Please wait as this process will take several ") + tr("seconds to few minutes "));
    const UpdateRequest request = ConfiguredUpdateRequest(m_product, m_product.ArchiveFileName());
    if (!request.refusal.isEmpty()) {
        // Reported once the dialog is up, not from inside its constructor.
        QMetaObject::invokeMethod(this, [this, why = request.refusal] { ShowFailure(why); }, Qt::QueuedConnection);
        return;
    }
    m_pArchive->Start(request.url, kMaxArchive);
}

// The clock starts with the accepted reply, so time spent connecting or being redirected does not
// lower the transfer rate.
void QDownloadApp::readResponseHeader()
{
    m_DownloadTime.start();
}

void QDownloadApp::updateDataReadProgress(qint64 done, qint64 total)
{
    // The bar counts KiB so that archives beyond 2 GiB still fit its int range.
    ui.ExeDownLoadProgressBar->reset();
    // An unknown total arrives as -1 and becomes 0; Qt shows a bar whose range is 0 to 0 as busy.
    // A total of 50 MiB gives a maximum of 51200.
    ui.ExeDownLoadProgressBar->setMaximum(int(qMax<qint64>(total, 0) / 1024));
    ui.ExeDownLoadProgressBar->setValue(int(done / 1024));
    const DownloadProgressText text =
        MakeDownloadProgressText(done, total, m_DownloadTime.isValid() ? m_DownloadTime.elapsed() : 0);
    ui.TimeElapsedLabel->setText(text.timeText);
    if (!text.rateText.isEmpty())
        ui.TransferRateLabel->setText(text.rateText);
}

// The archive's bytes stay in m_pArchive while the much smaller signature is fetched; Install
// reads both bodies from there.
void QDownloadApp::httpDownloadRequestFinished(bool ok, const QString& error)
{
    if (!ok) {
        ShowFailure(error);
        return;
    }
    m_pSignature->Start(ConfiguredUpdateRequest(m_product, m_product.SignatureFileName()).url, kMaxSignature);
}

void QDownloadApp::OnSignatureFinished(bool ok, const QString& error)
{
    if (!ok) {
        ShowFailure(tr("the update's signature could not be downloaded. ") + error);
        return;
    }
    Install();
}

// Runs in the GUI thread and returns when the exchange is done or refused. The progress widgets
// are hidden first; on a failure ShowFailure brings back the label it needs.
void QDownloadApp::Install()
{
    for (QWidget* w : {static_cast<QWidget*>(ui.InfoLabel), static_cast<QWidget*>(ui.DownLoadLabel),
                       static_cast<QWidget*>(ui.TimeElapsedLabel), static_cast<QWidget*>(ui.TransferRateLabel),
                       static_cast<QWidget*>(ui.ExeDownLoadProgressBar), static_cast<QWidget*>(ui.DownLoadProgressLabel)})
        w->hide();
    const InstallResult r = InstallUpdateBundle(m_product, m_pArchive->Body(), m_pSignature->Body(), UpdatePublicKey(),
                                            m_strBundlePath);
    if (!r.ok) {
        ShowFailure(r.reason);
        return;
    }
    m_installed = true;
    // One arg() call fills all the %1 places with the title.
    ui.RestartLabel->setText(
        tr("<p><b>Update successfully installed</b><br>Update of %1 downloaded and installed successfully.</p><p></p>"
           "<p>Click on OK and restart %1 to run updated %1.</p>")
            .arg(m_product.title));
    ui.RestartLabel->show();
    ui.OkButton->setText(tr("OK"));
    ui.OkButton->show();
}

void QDownloadApp::ShowFailure(const QString& reason)
{
    // Errors from UpdateFetch already start with this prefix, translated in the same context, so
    // it is cut off before being added: "Failed: Not Found" stays as it is, while "Not Found"
    // gains the prefix.
    const QString text = tr("Failed: ") + (reason.startsWith(tr("Failed: ")) ? reason.mid(tr("Failed: ").size()) : reason);
    for (QLabel* label : {ui.InfoLabel, ui.DownLoadLabel, ui.TimeElapsedLabel, ui.TransferRateLabel})
        label->setText(QStringLiteral(" "));
    ui.ExeDownLoadProgressBar->hide();
    ui.DownLoadProgressLabel->setText(text);
    ui.DownLoadProgressLabel->show();
    // The way out of a failed update: close the dialog, the program keeps running.
    ui.OkButton->setText(tr("Close"));
    ui.OkButton->show();
    Host().ShowMessage(2, text, 1);
}

// After a failure the button only hides the dialog, and the version store keeps its old entry.
// After an installation the store takes the record that QCheckUpdate filled when it made the
// offer.
void QDownloadApp::OnOk()
{
    if (!m_installed) {
        hide();
        return;
    }
    WriteVersionStore(m_product, softwareUpdate());
    // A normal quit, so the program's exit actions still run.
    QCoreApplication::quit();
}
