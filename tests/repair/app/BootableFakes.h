#pragma once
#include "TestFiles.h"
#include "repair/app/BootableDevicesLoad.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Synthetic drive records and fake system tools for the bootable panel's tests.

// A record of a drive list: a whole disk (parent 0) or one of its volumes.
struct BootableRecord {
    quint32 parent;
    const char* bsd;
    const char* name;
    const char* sizeText;
    qint64 bytes;
    bool external = true;
    bool freeSpace = false;
};

// What the panel lists of these records, picked from a private chain: the
// program's drive list is left alone.
QList<mendora::BootableVolume> ListedOf(const QList<BootableRecord>& records);

// Every entry under `root` with its size and modification time.
QStringList FolderListing(const QString& root);

// Fake system tools in a private folder that SALVORA_TOOLS_DIR puts first;
// the stand-ins answer for the tools not faked.
class FakeSystem
{
public:
    enum Tools {
        kSwVers = 1,       // answers from the text SetSwVers() gives
        kDiskutil = 2,     // `info <bsd>` answers from SetVolume(); the erase waits until it is ended
        kBuilderTools = 4, // the build's other tools exist and succeed
        kAll = kSwVers | kDiskutil | kBuilderTools,
    };
    explicit FakeSystem(int tools = kAll);
    ~FakeSystem();

    void SetSwVers(const QByteArray& output);
    // What `diskutil info <bsd>` prints of a mounted USB volume.
    void SetVolume(const QString& bsd, const QString& mountPoint, qint64 bytes);
    QString Folder() const { return m_dir.path(); }

private:
    void Script(const QString& name, const QString& body);
    void Write(const QString& name, const QByteArray& data);

    TempDir m_dir;
    QByteArray m_saved;
};
