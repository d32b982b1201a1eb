#include "platform/DriveNames.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kNamesFile = "drive-names";
constexpr const char* kLockFile = "drive-names.lock";

struct Entry {
    int number = 0;
    QString device;
    QString identity;
};

// The registry holds one boot: a file left from an earlier one (a folder that
// is not a tmpfs) starts afresh.
QByteArray BootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

QList<Entry> ReadEntries(const QString& path)
{
    QList<Entry> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != "boot " + BootId())
        return entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        bool ok = false;
        const int number = fields.value(0).toInt(&ok);
        if (fields.size() != 3 || !ok || number < 0)
            continue;
        entries.append({number, QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1])),
                        QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2]))});
    }
    return entries;
}

bool WriteEntries(const QString& path, const QList<Entry>& entries)
{
    QByteArray text = "boot " + BootId() + '\n';
    for (const Entry& e : entries)
        text += QByteArray::number(e.number) + '\t' + e.device.toUtf8().toPercentEncoding() + '\t'
              + e.identity.toUtf8().toPercentEncoding() + '\n';
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                     | QFileDevice::ReadOther);
    return f.commit();
}

// Gives every present medium its number; true when the registry changed.
bool Assign(const QList<DriveNameKey>& present, QList<Entry>* entries, QList<int>* numbers)
{
    numbers->fill(-1, present.size());
    QSet<int> claimed;
    bool changed = false;
    for (qsizetype i = 0; i < present.size(); ++i)
        for (const Entry& e : *entries)
            if (!claimed.contains(e.number) && e.device == present[i].device && e.identity == present[i].identity) {
                (*numbers)[i] = e.number;
                claimed.insert(e.number);
                break;
            }
    for (qsizetype i = 0; i < present.size(); ++i) {
        if ((*numbers)[i] >= 0 || !IsStrongIdentity(present[i].identity))
            continue;
        for (Entry& e : *entries)
            if (!claimed.contains(e.number) && e.identity == present[i].identity) {
                (*numbers)[i] = e.number;
                claimed.insert(e.number);
                e.device = present[i].device;
                changed = true;
                break;
            }
    }
    QSet<int> used;
    for (const Entry& e : *entries)
        used.insert(e.number);
    int next = 0;
    for (qsizetype i = 0; i < present.size(); ++i) {
        if ((*numbers)[i] >= 0)
            continue;
        while (used.contains(next))
            ++next;
        entries->append({next, present[i].device, present[i].identity});
        used.insert(next);
        (*numbers)[i] = next;
        changed = true;
    }
    return changed;
}

// The folder made for root alone to write; false when it is not there and cannot be made.
bool MakeDir(const QString& dir)
{
    const QByteArray name = QFile::encodeName(dir);
    if (::mkdir(name.constData(), 0755) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString DriveNamesDir()
{
    const QString dir = qEnvironmentVariable("SALVORA_DRIVE_NAMES_DIR");
    return dir.isEmpty() ? QStringLiteral("/run/salvora") : dir;
}

bool IsStrongIdentity(const QString& identity)
{
    return !identity.isEmpty() && !identity.startsWith(QLatin1String("model:"));
}

QList<int> DriveNumbers(const QList<DriveNameKey>& present)
{
    const QDir dir(DriveNamesDir());
    const QString path = dir.filePath(QLatin1String(kNamesFile));
    QList<int> numbers;
    int fd = -1;
    if (MakeDir(dir.path()))
        fd = ::open(QFile::encodeName(dir.filePath(QLatin1String(kLockFile))).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        // Read-only: the names the registry holds, the rest after them, kept nowhere.
        QList<Entry> entries = ReadEntries(path);
        Assign(present, &entries, &numbers);
        if (fd >= 0)
            ::close(fd);
        return numbers;
    }
    QList<Entry> entries = ReadEntries(path);
    if (Assign(present, &entries, &numbers))
        WriteEntries(path, entries);
    ::close(fd);
    return numbers;
}

bool RegisteredDrive(int number, DriveNameKey* key)
{
    // The file is only ever replaced whole, so it reads consistently without the lock.
    for (const Entry& e : ReadEntries(QDir(DriveNamesDir()).filePath(QLatin1String(kNamesFile))))
        if (e.number == number) {
            *key = {e.device, e.identity};
            return true;
        }
    return false;
}
