#include "update/ZipUnpack.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 kEndSig = 0x06054b50;
constexpr quint32 kCentralSig = 0x02014b50;
constexpr quint32 kLocalSig = 0x04034b50;
constexpr qint64 kMaxEntry = qint64(1) << 30;
constexpr qint64 kMaxTotal = qint64(4) << 30;

QString Tr(const char* text)
{
    return QCoreApplication::translate("QDownloadApp", text);
}

struct Reader {
    const QByteArray& data;
    bool Has(qint64 pos, qint64 len) const { return pos >= 0 && len >= 0 && pos <= data.size() - len; }
    quint32 U16(qint64 pos) const { return quint8(data[pos]) | quint32(quint8(data[pos + 1])) << 8; }
    quint32 U32(qint64 pos) const { return U16(pos) | U16(pos + 2) << 16; }
};

// Each part of a stored name must be a plain name of its own.
bool SplitName(const QString& name, QStringList* parts)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    *parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts->isEmpty())
        return false;
    for (const QString& p : *parts)
        if (p == QLatin1String(".") || p == QLatin1String("..") || p.contains(QChar(0)))
            return false;
    return true;
}

bool LinkStaysInside(const QByteArray& target)
{
    QStringList parts;
    return !target.contains('\0') && SplitName(QString::fromUtf8(target), &parts);
}

// Makes every folder on the way, refusing anything on it that is not a real folder.
bool MakeFolders(const QString& dest, const QStringList& parts, int count)
{
    QString path = dest;
    for (int i = 0; i < count; ++i) {
        path += QLatin1Char('/') + parts[i];
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
        } else if (::mkdir(native.constData(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

// The output grows as the stream gives it, never past `size`: a damaged
// entry that claims more than its data inflates to makes no allocation that
// data does not fill.
bool Inflate(const char* in, qint64 inSize, qint64 size, QByteArray* out)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    out->resize(qsizetype(qMin<qint64>(size, qMax<qint64>(inSize * 4, qint64(1) << 16))));
    qint64 inDone = 0, outDone = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (outDone == out->size() && out->size() < size)
            out->resize(qsizetype(qMin<qint64>(size, qint64(out->size()) * 2)));
        const uInt inChunk = uInt(qMin<qint64>(inSize - inDone, 1 << 30));
        const uInt outChunk = uInt(qMin<qint64>(out->size() - outDone, 1 << 30));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in + inDone));
        z.avail_in = inChunk;
        z.next_out = reinterpret_cast<Bytef*>(out->data() + outDone);
        z.avail_out = outChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        inDone += inChunk - z.avail_in;
        outDone += outChunk - z.avail_out;
        if (rc == Z_OK && z.avail_in == inChunk && z.avail_out == outChunk)
            rc = Z_DATA_ERROR; // no progress: truncated input or too small output
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && outDone == size && outDone == out->size();
}

bool WriteFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

} // namespace

bool UnpackZip(const QByteArray& zip, const QString& dest, QString* error)
{
    const Reader r{zip};
    auto fail = [error](const char* why) {
        *error = Tr(why);
        return false;
    };
    qint64 end = -1;
    for (qint64 p = zip.size() - 22; p >= 0 && p >= zip.size() - 22 - 65535; --p)
        if (r.U32(p) == kEndSig) {
            end = p;
            break;
        }
    if (end < 0)
        return fail("the update archive is damaged.");
    const quint32 count = r.U16(end + 10), dirSize = r.U32(end + 12), dirOffset = r.U32(end + 16);
    if (count == 0xFFFF || dirOffset == 0xFFFFFFFFu || r.U16(end + 4) != 0 || r.U16(end + 6) != 0)
        return fail("the update archive is in a form this program does not read.");
    if (qint64(dirOffset) + dirSize > end || count == 0)
        return fail("the update archive is damaged.");

    qint64 pos = dirOffset, total = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (!r.Has(pos, 46) || r.U32(pos) != kCentralSig)
            return fail("the update archive is damaged.");
        const quint32 madeBy = r.U16(pos + 4), flags = r.U16(pos + 8), method = r.U16(pos + 10);
        const quint32 crc = r.U32(pos + 16), packed = r.U32(pos + 20), size = r.U32(pos + 24);
        const quint32 nameLen = r.U16(pos + 28), extraLen = r.U16(pos + 30), commentLen = r.U16(pos + 32);
        const quint32 attributes = r.U32(pos + 38), local = r.U32(pos + 42);
        if (!r.Has(pos + 46, qint64(nameLen) + extraLen + commentLen))
            return fail("the update archive is damaged.");
        const QString name = QString::fromUtf8(zip.constData() + pos + 46, int(nameLen));
        pos += 46 + qint64(nameLen) + extraLen + commentLen;
        if (flags & 1)
            return fail("the update archive is encrypted.");
        if (packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || local == 0xFFFFFFFFu)
            return fail("the update archive is in a form this program does not read.");
        QStringList parts;
        if (!SplitName(name, &parts))
            return fail("the update archive holds a name that is not allowed.");
        const mode_t mode = (madeBy >> 8) == 3 ? mode_t(attributes >> 16) : 0;
        const bool folder = name.endsWith(QLatin1Char('/')) || S_ISDIR(mode);
        if (folder) {
            if (!MakeFolders(dest, parts, int(parts.size())))
                return fail("the update could not be unpacked.");
            continue;
        }
        if (!r.Has(local, 30) || r.U32(local) != kLocalSig)
            return fail("the update archive is damaged.");
        const qint64 data = qint64(local) + 30 + r.U16(local + 26) + r.U16(local + 28);
        total += size;
        if (data + packed > dirOffset || size > kMaxEntry || total > kMaxTotal)
            return fail("the update archive is damaged.");
        QByteArray bytes;
        if (method == 0) {
            if (packed != size)
                return fail("the update archive is damaged.");
            bytes = zip.mid(data, packed);
        } else if (method == 8) {
            if (!Inflate(zip.constData() + data, packed, size, &bytes))
                return fail("the update archive is damaged.");
        } else {
            return fail("the update archive is in a form this program does not read.");
        }
        if (crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())) != crc)
            return fail("the update archive is damaged.");
        if (!MakeFolders(dest, parts, int(parts.size()) - 1))
            return fail("the update could not be unpacked.");
        const QString path = dest + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        if (S_ISLNK(mode)) {
            if (!LinkStaysInside(bytes) || ::symlink(bytes.constData(), QFile::encodeName(path).constData()) != 0)
                return fail("the update archive holds a link that is not allowed.");
            continue;
        }
        const mode_t permissions = (mode & 0777) ? ((mode & 0755) | 0600) : 0644;
        if (!WriteFile(path, bytes, permissions))
            return fail("the update could not be unpacked.");
    }
    return true;
}
