#pragma once
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class UpdateTestServer;

// Files of the update tests: bundles, archives made by Debian's zip and
// signatures made by Debian's openssl.
QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes, QFile::Permissions extra = {});

// A bundle as the build stages it: the program (named as the bundle: "X.app"
// holds Contents/MacOS/X) and a stand-in reached by a link.
void MakeBundle(const QString& app, const QByteArray& program);

// Runs a host tool; the test fails saying which when it is missing or fails.
void Host(const QString& program, const QStringList& args);

// Zips the bundle in `dir` named as the archive ("X.zip" holds "X.app"), keeping links as links.
QByteArray ZipBundle(const QString& dir, const QString& archive);

// A signing key pair of the test's own: key.pem, other.pem (a second key) and pub.pem in `dir`.
QByteArray MakeSigningKeys(const TempDir& dir);
QByteArray Sign(const TempDir& dir, const QString& key, const QByteArray& data);

// The repair program installed as "Applications/Mendora.app" in `dir` ("old repair
// program") and its update ("new repair program") signed by key.pem on the server.
// Returns the archive.
QByteArray PublishRepairUpdate(const TempDir& dir, UpdateTestServer& server);
