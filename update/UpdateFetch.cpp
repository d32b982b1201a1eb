/*
 * Fetches one URL into m_body and reports the outcome through a single Finished signal. Start
 * connects the reply's signals; OnMetaData judges the status, OnReadyRead collects data and OnDone
 * decides the result. A problem seen midway goes through Fail, which keeps the error and aborts
 * the reply, so that this case ends in OnDone as well.
 */
#include "update/UpdateFetch.h"

#include "update/UpdateProtocol.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("QDownloadApp", text);
}

} // namespace

UpdateFetch::UpdateFetch(QObject* parent)
    : QObject(parent), m_pManager(new QNetworkAccessManager(this))
{
}

UpdateFetch::~UpdateFetch()
{
    Abort();
}

void UpdateFetch::Start(const QUrl& url, qint64 maxBytes)
{
    m_body.clear();
    m_error.clear();
    m_done = false;
    m_maxBytes = maxBytes;
    QNetworkRequest request(url);
    // Redirects may not leave HTTPS for plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!UpdateCaCertificates().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(UpdateCaCertificates());
        request.setSslConfiguration(ssl);
    }
    m_pReply = m_pManager->get(request);
    connect(m_pReply, &QNetworkReply::metaDataChanged, this, &UpdateFetch::OnMetaData);
    connect(m_pReply, &QNetworkReply::readyRead, this, &UpdateFetch::OnReadyRead);
    connect(m_pReply, &QNetworkReply::downloadProgress, this, &UpdateFetch::Progress);
    connect(m_pReply, &QNetworkReply::finished, this, &UpdateFetch::OnDone);
}

void UpdateFetch::Abort()
{
    if (m_pReply && !m_done) {
        // abort() emits finished() at once, so the connections go first; otherwise OnDone would
        // still emit Finished to receivers that may be going away.
        m_pReply->disconnect(this);
        m_pReply->abort();
        m_pReply->deleteLater();
    }
}

void UpdateFetch::OnMetaData()
{
    const QVariant status = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect also delivers headers; it is skipped here, and the reply it leads to is judged
    // instead.
    if (!status.isValid() || m_pReply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    if (status.toInt() == 200) {
        emit HeaderReceived();
        return;
    }
    QString reason = m_pReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // HTTP/2 carries no reason phrase, so a 404 then reads "Failed: 404".
    if (reason.isEmpty())
        reason = QString::number(status.toInt());
    Fail(Tr("Failed: ") + reason);
}

void UpdateFetch::OnReadyRead()
{
    // Data that still arrives between Fail and the queued abort is ignored.
    if (!m_error.isEmpty())
        return;
    m_body += m_pReply->readAll();
    // Checked after each read, so a body without a stated length is stopped soon after it passes
    // the limit.
    if (m_body.size() > m_maxBytes)
        Fail(Tr("Failed: ") + Tr("the file on the update server is too large."));
}

void UpdateFetch::Fail(const QString& error)
{
    // The first error wins. OnDone keeps it too, so the cancellation error caused by abort() does
    // not hide the real reason.
    if (m_error.isEmpty())
        m_error = error;
    m_body.clear();
    // Not from inside the reply's own signal: it ends in OnDone.
    QMetaObject::invokeMethod(m_pReply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void UpdateFetch::OnDone()
{
    if (m_done)
        return;
    m_done = true;
    QNetworkReply* reply = m_pReply;
    if (m_error.isEmpty()) {
        m_body += reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            m_error = Tr("Failed: ") + reply->errorString();
        else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            m_error = Tr("Failed: ") + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        else if (m_body.size() > m_maxBytes)
            m_error = Tr("Failed: ") + Tr("the file on the update server is too large.");
    }
    // A failed fetch leaves no partial body for Body() to return.
    if (!m_error.isEmpty())
        m_body.clear();
    reply->deleteLater();
    emit Finished(m_error.isEmpty(), m_error);
}
