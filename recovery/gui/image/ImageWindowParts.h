#pragma once
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct ImageTrailer;

// Page parts the two image windows share.

// "name.dmg\n(/folder)": how both windows name an image file.
QString ImageFileAndFolder(const QString& path);

// A white-text button in Helvetica Neue: the small list buttons or the large
// Scan and Search buttons.
QPushButton* ImageListButton(const QString& text);
QPushButton* ImageActionButton(const QString& text);

// The page's heading row: `title` 40 pixels high, centred.
QGridLayout* ImagePageTitle(QLabel* title);

// The image tree: headers, hidden columns and section widths as given.
QTreeWidget* ImageTree(const QStringList& headers, const QList<int>& hidden, const QList<int>& widths);

// A row by its place in the tree (index at each level, top first), and back:
// the same row after the tree is filled again.
QList<int> RowPath(const QTreeWidget* tree, const QTreeWidgetItem* item);
QTreeWidgetItem* RowAt(const QTreeWidget* tree, const QList<int>& path);

// Reads the image's trailer into `trailer`; false, telling the user why where
// there is a reason to tell, when it is not an image of ours.
bool CheckImageTelling(const QString& path, ImageTrailer* trailer);

// Tells the user that an image's path is too long to be loaded, and why.
// A signed image whose trailer counts more sectors than its file holds.
void ShowImageDamaged(const QString& path);
void ShowImagePathTooLong();
