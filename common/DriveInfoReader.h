#pragma once
#include <QList>
#include <QString>
#include <QStringList>

struct Drive;

// What the disk tool's "info" report says about a disk or volume, cut into the
// entries the drive information dialog shows.
struct DetailEntry {
    int pane = 1;          // 1 "Device Details", 2 "Other Details"
    QString label;
    QString value;
    int blocksAfter = 2;   // new blocks after the entry
};

struct DiskReport {
    QList<DetailEntry> entries;
    QString icon;          // empty when the report has no ejectable line
};

// The device the report is asked for: "/" for the root volume, else the BSD
// name. Empty when the record has no device the tool knows.
QString DiskInfoDevice(const Drive& drive);

// Runs the disk tool's "info" for a device; its output lines, none when it
// could not run, failed or printed nothing.
QStringList RunDiskInfo(const QString& device);

// The dialog's entries from the report's lines. The volume name and mount point
// come from the record, the rest from the report.
DiskReport ReadDiskReport(const QStringList& lines, const Drive& drive);

// What the record itself tells of a volume the disk tool has no report on (a
// partition of a map the system does not read): identifier, name, file system
// and size, under the report's labels. Empty for a whole disk.
DiskReport RecordReport(const Drive& drive);

// The free bytes a report gives, 0 when it gives none.
quint64 ReadFreeSpace(const QStringList& lines);
