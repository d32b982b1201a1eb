#pragma once
#include <QByteArray>
#include <QString>

// The stand-in for the file manager calls that write a recovered file: a new
// POSIX file of a UTF-8 name inside a folder given by its absolute path, its
// data fork appended in order, and the Mac-only parts (resource fork, Finder
// information) kept beside it. Names must already be single path components
// (SafePathComponent); the process's working directory is never used.
class RecoveredFile
{
public:
    RecoveredFile() = default;
    ~RecoveredFile();
    RecoveredFile(const RecoveredFile&) = delete;
    RecoveredFile& operator=(const RecoveredFile&) = delete;

    // Creates the file; with replace an existing file of that name (never a
    // folder) is removed first, otherwise an existing name fails. Links are not
    // followed.
    bool Create(const QString& folder, const QString& name, bool replace);
    bool Append(const void* data, qint64 bytes);
    // Records the resource fork and the 32 bytes of Finder information, either
    // may be empty. Where the destination takes no extended attributes (FAT,
    // exFAT) or not one this large, an AppleDouble "._name" file holds them.
    bool SetMacParts(const QByteArray& resourceFork, const QByteArray& finderInfo);
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The system's error number of the first call that failed, 0 when none did.
    int Error() const { return m_error; }
    QString Path() const { return m_folder + QLatin1Char('/') + m_name; }
    // Bytes of data and resource fork written so far.
    qint64 Written() const { return m_written; }

private:
    bool WriteAppleDouble(const QByteArray& resourceFork, const QByteArray& finderInfo);

    int m_fd = -1;
    bool m_failed = false;
    int m_error = 0;
    qint64 m_written = 0;
    QString m_folder;
    QString m_name;
};

// Whether something of this name exists in the folder (a dangling link counts).
bool NameExistsIn(const QString& folder, const QString& name);
// Makes the folder name inside folder; true when it exists as a folder afterwards.
// On false errno tells why (ENOTDIR: a file of that name is there).
bool MakeFolderIn(const QString& folder, const QString& name);

// The extended attribute names the Mac parts go to.
extern const char kResourceForkAttr[];
extern const char kFinderInfoAttr[];
