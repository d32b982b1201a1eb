#pragma once
#include "ui_FileListSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QTableWidgetItem;
class FileListSettings;

// What sets one selection group apart: its widgets' names, its strip text and
// the record group codes it shows.
struct FileTypeGroupLayout {
    const char* frame;
    const char* label;
    const char* button;
    const char* checkBox;
    const char* pixmapLabel;
    const char* stripText;
    QList<quint8> codes;
};

// One collapsible group of the selection page: a strip with a tri-state box
// and a table of the head records of its group codes, whose ticks write the
// records' selected flags.
class FileTypeGroup : public QObject
{
    Q_OBJECT

public:
    FileTypeGroup(const FileTypeGroupLayout& layout, int tableHeight, QWidget* content, FileListSettings* page);

    bool Holds(quint8 groupCode) const { return m_codes.contains(groupCode); }
    // Rebuilds the table from the file-type list, sorted by name.
    void FillTable();
    // Unchecked without ticked rows, checked when all rows are, else partial.
    void UpdateCheckBox();

    QFrame* frame;
    QLabel* pixmapLabel;
    QLabel* label;
    QPushButton* button;
    QCheckBox* checkBox;
    QTableWidget* table;
    // The type id of the row last clicked.
    quint32 m_nClickedId = 0;

private slots:
    void OnChecked(bool checked);
    void OnItemSelectionChanged(QTableWidgetItem* item);
    void UpdateHeaderList(int row, int column);

private:
    QList<quint8> m_codes;
};

// The page on which the user chooses the file types the deep scan looks for.
class FileListSettings : public QWidget, private Ui_FileListSettings
{
    Q_OBJECT

public:
    explicit FileListSettings(QWidget* parent = nullptr);

    // Refills every group from the records, opens the first group and sets the
    // group boxes; the window calls it each time it shows the page.
    void RefreshAllGroups();

    // The "Size(KB)" cell: the average size for types sized by it, else "Exact Size".
    static QString GetSizeColumnText(quint32 typeId, quint32 averageSizeKB);

    const QList<FileTypeGroup*>& Groups() const { return m_groups; }
    QWidget* Content() const { return m_pContent; }

    // Opens the group's table, or closes it when open; closes every other one.
    void OnGroupButtonClicked(FileTypeGroup* group);

private:
    void SetupGroups();
    void ShowTable(FileTypeGroup* group, bool open);

    static constexpr int kContentWidth = 440;
    static constexpr int kTableHeight = 190;
    int m_nContentHeight = 0;
    QScrollArea* m_pScrollArea = nullptr;
    QWidget* m_pContent = nullptr;
    QList<FileTypeGroup*> m_groups;
};
