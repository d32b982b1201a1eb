#pragma once
#include <QIcon>
#include <QListWidgetItem>
#include <QString>

// One entry in the icon or list view of the right pane, with the identity of
// the entry it shows and its mark state (0 unmarked, 1 marked, 2 partly marked).
class ImageItem : public QListWidgetItem
{
public:
    ImageItem(qint32 fileSystemType, qint32 iconWidth, qint32 iconHeight, const QString& name,
              const QString& secondText, quint8 attributes, quint8 flags, quint8 iconMade, quint32 parentId,
              quint32 entryId, const QIcon& icon, const QString& displayText, QListWidget* view, int type = 0)
        : QListWidgetItem(icon, displayText, view, type),
          bIconMade(iconMade),
          strDisplayText(displayText),
          strSecondText(secondText),
          strName(name),
          nIconWidth(iconWidth),
          nIconHeight(iconHeight),
          bFlags(flags),
          dwParentId(parentId),
          dwEntryId(entryId),
          nFileSystemType(fileSystemType),
          bAttributes(attributes)
    {
        QFont itemFont = font();
        itemFont.setPointSize(10);
        setFont(itemFont);
        setIcon(icon);
    }

    quint8 GetAttributes() const { return bAttributes; }
    quint8 IsIconMade() const { return bIconMade; }
    quint32 GetParentId() const { return dwParentId; }
    quint32 GetEntryId() const { return dwEntryId; }
    qint32 GetFileSystemType() const { return nFileSystemType; }

    quint8 bIconMade;
    qint32 nMarkState = 0;
    QString strDisplayText;
    QString strSecondText;
    QString strName;
    qint32 nIconWidth;
    qint32 nIconHeight;
    quint8 bFlags;
    // The folder-tree node the item is shown under: a folder id, or in the
    // file list a file-type code.
    quint32 dwParentId;
    quint32 dwEntryId;
    qint32 nFileSystemType;
    quint8 bAttributes;
};
