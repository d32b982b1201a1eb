#pragma once
#include "ui/FramelessWindow.h"
#include "update/UpdateProduct.h"
#include "ui_DownloadUpdate.h"

#include <QElapsedTimer>

class UpdateFetch;

// Downloads the offered update of the product and its signature, installs it over the program's
// bundle when the signature holds, and on OK records the new version and ends the
// program. A failure leaves the installed program as it was, says why and offers
// "Close".
class QDownloadApp : public Frameless<QDialog>
{
    Q_OBJECT

public:
    QDownloadApp(QWidget* parent, const UpdateProduct& product);

    // The bundle the update replaces: the running program's unless set (tests).
    void SetBundlePath(const QString& path) { m_strBundlePath = path; }
    bool Installed() const { return m_installed; }

    Ui_DownloadUpdate ui;

private slots:
    void readResponseHeader();
    void updateDataReadProgress(qint64 done, qint64 total);
    void httpDownloadRequestFinished(bool ok, const QString& error);
    void OnSignatureFinished(bool ok, const QString& error);
    void OnOk();

private:
    void downloadExe();
    void ShowFailure(const QString& reason);
    void Install();

    const UpdateProduct m_product;
    UpdateFetch* m_pArchive;
    UpdateFetch* m_pSignature;
    QElapsedTimer m_DownloadTime;
    QString m_strBundlePath;
    bool m_installed = false;
};
