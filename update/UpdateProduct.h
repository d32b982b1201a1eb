#pragma once
#include <QString>
#include <QVariant>

#include <functional>

// The program an update serves. Both programs of the suite run the same update
// code; everything that differs between them is here.
struct UpdateProduct {
    // "Salvora": the server's "Salvora.txt" and "Salvora.zip", the bundle
    // "Salvora.app" holding Contents/MacOS/Salvora, the version store "Salvora.db".
    QString name;
    QString title;      // the product title in the dialogs and the success text
    QString ownVersion; // the running program's version line
    // Whether the offered kind and title ("Major", "Minor Update", ...) are
    // recorded in the user's language or as they stand.
    bool translatedKinds = true;
    // A value of the configuration property list that holds "UpdateLink".
    std::function<QVariant(const QString& key)> config;

    QString VersionFileName() const { return name + QStringLiteral(".txt"); }
    QString ArchiveFileName() const { return name + QStringLiteral(".zip"); }
    QString SignatureFileName() const { return name + QStringLiteral(".zip.sig"); } // detached, over the archive
    QString BundleName() const { return name + QStringLiteral(".app"); }
    QString VersionStoreName() const { return name + QStringLiteral(".db"); }
};

// The repair program: version 3.0.0.0, kinds recorded untranslated. Without a
// configuration it has no update link; the program passes the "Mendora.plist"
// its start-up found, so the update check and the rest of the program read one file.
const UpdateProduct& RepairProduct();
UpdateProduct RepairProduct(const QString& plistPath);
