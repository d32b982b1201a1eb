#include "recovery/gui/results/ScanResults.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/SizeWithUnit.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace {

QIcon Picture(const char* file)
{
    return QIcon(QStringLiteral(":/images/Resources/") + QLatin1String(file));
}

// The system's icon for a file-name extension, found by the name alone: the
// extension comes from the scanned volume, so it never becomes a path here.
QIcon SystemIcon(const QString& extension, bool folderKind)
{
    if (folderKind)
        return QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("1.") + extension, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    return icon;
}

} // namespace

QString ScanResults::FormatSizeText(quint64 bytes)
{
    return SizeWithUnit(bytes, 8);
}

QIcon ScanResults::GetEntryIcon(QString name, uchar attributes, uchar flags)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    const bool thumb = App().bThumbView;
    const bool deleted = flags & 0x01;
    if (dot < 0 && (attributes & 0xC0))
        return QIcon(QStringLiteral(":/images/CDDVD/audiotrack.png"));
    if (attributes & 0x10) {
        if (deleted)
            return Picture(thumb ? "img_ThumbFolderDeleted.png" : "img_FolderDeleted.png");
        return Picture(thumb ? "img_ThumbFolder.png" : "img_Folder.png");
    }
    if (deleted)
        return Picture(thumb ? "img_ThumbFileInfoDeleted.png" : "img_FileInfoDeleted.png");
    if (dot < 0)
        return Picture(thumb ? "img_ThumbFile.png" : "img_File.png");
    // Everything after the first dot: archive.tar.gz asks for "tar.gz".
    return CachedSystemIcon(name.mid(dot + 1), attributes);
}

QIcon ScanResults::GetThumbIcon(const QString& extension, uchar attributes, uchar flags)
{
    const bool deleted = flags & 0x01;
    if (attributes & 0x10)
        return Picture(deleted ? "img_ThumbFolderDeleted.png" : "img_ThumbFolder.png");
    if (deleted)
        return Picture("img_ThumbFileInfoDeleted.png");
    return CachedSystemIcon(extension, attributes);
}

QIcon ScanResults::CachedSystemIcon(const QString& extension, uchar attributes)
{
    QIcon& cached = m_IconCache[QStringLiteral("1.") + extension];
    if (cached.isNull())
        cached = SystemIcon(extension, attributes & 0xC0);
    return cached;
}
