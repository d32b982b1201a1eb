#pragma once
#include "TestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Files a test writes for itself, and bytes it takes from host tools.

// A host tool's standard output as bytes (a file as icat reads it); fails the
// test when the tool is missing or fails.
QByteArray HostToolBytes(const QString& program, const QStringList& args);

// Writes the bytes as the whole file; a file that cannot be written fails the test.
void WriteBytes(const QString& path, const QByteArray& bytes);

// WriteBytes after making the file's folders.
void WriteBytesMakingFolders(const QString& path, const QByteArray& bytes);

// The file's lines, empty ones left out; none when it cannot be read.
QStringList FileLines(const QString& path);

// Writes the bytes as a file of the folder; returns its path.
QString WriteTempFile(const TempDir& dir, const QString& name, const QByteArray& bytes);

// A copy of a fixture image in the folder, under the same name, changed by the
// patch; returns its path.
QString PatchedFixture(const TempDir& dir, const QString& name, const std::function<void(QByteArray&)>& patch);

// Makes an image file of sizeMiB MiB formatted by a mkfs tool run with the
// arguments and the image last; false when the file or the tool failed.
bool MakeFormattedImage(const QString& path, int sizeMiB, const QString& mkfs, const QStringList& args);

// Every live regular file of size > 0 of an image, by path, as fls lists and
// icat reads it (the file system's own "$" files left out).
QMap<QString, QByteArray> IcatLiveFiles(const QString& image);

// A copy of an exFAT image in the folder with its boot regions (sectors 0-23)
// and/or its FAT zeroed; empty when it could not be made.
QString ExFatDamagedCopy(const TempDir& dir, const QString& intact, bool bootRegions, bool fat);
