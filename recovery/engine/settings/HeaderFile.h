// Settings below the windows: the file-type table, the saving filter and the learned headers.
#pragma once
#include "recovery/engine/settings/FileTypeRecord.h"

#include <QByteArray>
#include <QString>

class GlobalApp;

// "HeaderFile.cfg" is user-extended, so a record is loaded only when the
// carvers can use it safely: terminated name and extension, at most 15
// signature bytes, and the whole signature within this many bytes of the start
// of the sector under test (the deep scans keep that much readable behind it).
constexpr quint32 kMaxSignatureEnd = 32768;

// Type ids below this belong to the built-in types and choose their validators.
constexpr int kFirstUserTypeId = 236;

// The record's 328 bytes as the file holds them.
QByteArray HeaderRecordBytes(const FileTypeRecord& rec, bool bigEndianHost);

// Frees every node and sets head and tail to null.
void FreeFileTypeList(FileTypeRecord** head, FileTypeRecord** tail);

// Appends a copy of every field but the links, linked both ways.
void AppendFileTypeCopy(const FileTypeRecord& rec, FileTypeRecord** head, FileTypeRecord** tail);

// Replaces the list by the sound records of the file, in host order and file
// order, singly linked. A missing file or a short tail gives fewer records.
// With renumber each record's type id becomes its position in the file, kept
// in one byte; otherwise the stored id stays.
void ReadHeaderRecords(const QString& path, bool bigEndianHost, bool renumber,
                       FileTypeRecord** head, FileTypeRecord** tail);

// Writes one user-defined type at the end of the file and reloads both lists.
// Of the given record only the texts, signature, offset, average size and group
// are taken; the rest is set here. False when nothing was written: no type id above the last
// one is left, or the file cannot be written.
bool AppendHeaderRecord(GlobalApp& app, const FileTypeRecord& fields);

// Writes the whole file-type list back, then reloads both lists from the file.
// False, with the file unchanged, when the list is empty or the write fails.
bool RewriteHeaderFile(GlobalApp& app);
