#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One GET of a file of the update server into memory, at most `maxBytes` long.
// Any status other than 200, a transport error or an oversized body fails it.
class UpdateFetch : public QObject
{
    Q_OBJECT

public:
    explicit UpdateFetch(QObject* parent = nullptr);
    ~UpdateFetch() override;

    void Start(const QUrl& url, qint64 maxBytes);
    void Abort();

    const QByteArray& Body() const { return m_body; }

signals:
    // Status 200 only; a refused status ends in Finished(false, "Failed: <reason>").
    void HeaderReceived();
    void Progress(qint64 done, qint64 total);
    void Finished(bool ok, const QString& error);

private:
    void OnMetaData();
    void OnReadyRead();
    void OnDone();
    void Fail(const QString& error);

    QNetworkAccessManager* m_pManager;
    QPointer<QNetworkReply> m_pReply;
    QByteArray m_body;
    qint64 m_maxBytes = 0;
    QString m_error;
    bool m_done = false;
};
