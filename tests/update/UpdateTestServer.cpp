/*
 * Answers requests from a table of files in memory, over plain HTTP or TLS on the loopback
 * address. It runs on the Qt event loop, so a test has to wait in that loop, as a QSignalSpy does,
 * to get a reply. The constructor sets up the listener, and Serve gives each new connection a
 * handler that collects the request, records its path, replies and closes. A failed start is kept
 * in m_error, which tests check before they use the link.
 */
#include "UpdateTestServer.h"

#include "TestSupport.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>

UpdateTestServer::UpdateTestServer(bool tls) : m_tls(tls)
{
    if (!tls) {
        m_server = std::make_unique<QTcpServer>();
    } else {
        // The directory lives only until the end of this branch, so key and certificate are read
        // into memory before the server starts listening.
        TempDir dir;
        bool ok = false;
        RunHost(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", dir.file("key.pem"), "-out", dir.file("cert.pem"), "-days", "2",
                 "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"},
                &ok);
        QFile certFile(dir.file("cert.pem")), keyFile(dir.file("key.pem"));
        if (!ok || !certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("openssl could not make the test certificate (is the openssl package installed?)");
            // m_server is still null here. Link() therefore looks at m_error before it asks for
            // the port.
            return;
        }
        m_certificate = QSslCertificate(certFile.readAll());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(m_certificate);
        ssl.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(ssl);
        m_server = std::move(server);
    }
    // QSslServer emits this signal once the TLS handshake is done, so Serve gets sockets that are
    // ready for HTTP.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] { Serve(); });
    // With no port given the system picks a free one, which Link() reads back.
    if (!m_server->listen(QHostAddress::LocalHost))
        m_error = m_server->errorString();
}

// Defined here because the header only forward-declares QTcpServer, and unique_ptr needs the
// complete type to delete it.
UpdateTestServer::~UpdateTestServer() = default;

QString UpdateTestServer::Link() const
{
    if (!m_error.isEmpty())
        return QString();
    return QStringLiteral("%1://localhost:%2/updates/")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_server->serverPort());
}

void UpdateTestServer::Serve()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(m_server.get());
        // A request may arrive in several pieces. The handler keeps adding to this shared buffer
        // until the blank line that ends the headers.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            // "GET /updates/a.txt HTTP/1.1" splits into three parts, of which the second is the
            // path. It must equal a key of m_files exactly.
            const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
            const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
            m_requests.append(path);
            const auto it = m_files.constFind(path);
            const Reply reply = it != m_files.constEnd() ? *it : Reply{404, "Not Found", "missing"};
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason
                          + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
                          + "\r\nConnection: close\r\n\r\n" + reply.body);
            // Closes only after the pending bytes are written, so the reply goes out whole. One
            // connection serves one request.
            socket->disconnectFromHost();
            request->clear();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
