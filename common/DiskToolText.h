#pragma once
#include <QString>
#include <QStringList>

// Reading the text the disk tools print: labels are found by substring and
// values are the text after the label, trimmed.

// The tool's output lines; ran is false when the tool could not run or failed.
QStringList ToolOutputLines(const QString& tool, const QStringList& args, bool* ran = nullptr);

// The first line that contains filter (case-sensitive); empty when none.
QString FirstLineWith(const QStringList& lines, const QString& filter);

// The line with label removed (ignoring case), trimmed.
QString WithoutLabel(const QString& line, const QString& label);

// WithoutLabel of the first line that contains filter.
QString FirstValue(const QStringList& lines, const QString& filter, const QString& label);

// "Disk:     disk0s2" -> "disk0s2": the part after the first separator, trimmed;
// empty when the line has no such part.
QString ValueAfter(const QString& line, const QString& separator);

// The line split at blanks, empty parts dropped.
QStringList BlankParts(const QString& line);

// "disk0s2" -> "disk0"
QString WholeDiskOf(const QString& slice);

// True when id is exactly disk + "s" + a slice number ("disk1s2" for disk1, not "disk10s2").
bool IsSliceOf(const QString& id, const QString& disk);
