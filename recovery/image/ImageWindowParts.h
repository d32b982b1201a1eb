#pragma once
#include <QFrame>
#include <QString>
#include <QStringList>

class DeepScanSwitch;
class QLabel;
class QPushButton;
class QTreeWidget;

// Page parts the two image windows share.

// "name.dmg\n(/folder)": how both windows name an image file.
QString ImageFileAndFolder(const QString& path);

// A white-text button in Helvetica Neue: the small list buttons or the large
// Scan and Search buttons.
QPushButton* ImageListButton(const QString& text);
QPushButton* ImageActionButton(const QString& text);

// The image tree: headers, hidden columns and section widths as given.
QTreeWidget* ImageTree(const QStringList& headers, const QList<int>& hidden, const QList<int>& widths);

// The deep-scan panel, built only when the configuration says "DeepScanSlider".
class ImageDeepScanPanel : public QFrame
{
public:
    // Null when the configuration has no deep-scan switch. Building it turns deep scan off.
    static ImageDeepScanPanel* CreateIfConfigured(QWidget* window);

    DeepScanSwitch* Switch() const { return m_pSwitch; }
    // Settles the switch at on or off by its value and sets the deep-scan flag to match.
    void ShowState();
    // Deep scan off; the picture follows with ShowState.
    void Reset();

private:
    explicit ImageDeepScanPanel(QWidget* window);

    QLabel* m_pPicture = nullptr;
    QLabel* m_pCaption = nullptr;
    DeepScanSwitch* m_pSwitch = nullptr;
};
