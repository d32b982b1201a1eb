#pragma once
#include <QString>
#include <QWidget>

#include "ui/TitleButtons.h"

class QLineEdit;
class QPushButton;

// The picture button of a drive tile: its presses are plain ones.
class CustomDriveButton : public HoverButton
{
    Q_OBJECT

public:
    explicit CustomDriveButton(QWidget* parent = nullptr) : HoverButton(parent) {}
};

// One tile of the drive list: a picture button, the name under it and a small
// information button. The owner styles the parts and keeps its own ids in the
// tile; the tile only reports clicks with its id.
class CustomDriveWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CustomDriveWidget(QWidget* parent = nullptr);

    void SetDriveId(const QString& id) { m_strDriveId = id; }
    QString DriveId() const { return m_strDriveId; }
    void SetDriveKey(const QString& key) { m_strDriveKey = key; }
    QString DriveKey() const { return m_strDriveKey; }

    CustomDriveButton* m_pDriveButton;
    QLineEdit* m_pNameEdit;
    QPushButton* m_pInfoButton;

signals:
    void OnItemClicked(QString id);
    void OnInfoClicked(QString id);

private slots:
    void OnCustomDriveClicked();
    void OnCustomDriveInfoClicked();

private:
    QString m_strDriveId;
    QString m_strDriveKey;
};
