#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <memory>

class QTcpServer;

// A small web server on 127.0.0.1 for the update tests: plain HTTP, or HTTPS
// with a certificate for "localhost" made by openssl for this server alone.
class UpdateTestServer
{
public:
    explicit UpdateTestServer(bool tls);
    ~UpdateTestServer();

    struct Reply {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
    };
    // Files the server answers; any other path gets 404 Not Found.
    void Put(const QString& path, const QByteArray& body) { m_files[path] = {200, "OK", body}; }
    void Put(const QString& path, const Reply& reply) { m_files[path] = reply; }

    // "https://localhost:<port>/updates/" or the http form; empty when the server could not start.
    QString Link() const;
    QString error() const { return m_error; }
    QSslCertificate Certificate() const { return m_certificate; }
    const QList<QString>& Requests() const { return m_requests; }

private:
    void Serve();

    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Reply> m_files;
    QList<QString> m_requests;
    QSslCertificate m_certificate;
    QString m_error;
    bool m_tls;
};
