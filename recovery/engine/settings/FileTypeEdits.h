#pragma once
#include "recovery/engine/settings/FileTypeRecord.h"

#include <QByteArray>
#include <QString>

class GlobalApp;

// Average sizes are kept in KB, from 1 KB to 2048 MB.
constexpr quint32 kMaxAverageSizeKB = 2048u * 1024u;

// The typed size in KB ("MB" multiplies by 1024, without wrapping); 0 for an
// empty or non-numeric text.
quint64 SizeTextToKB(const QString& text, bool megabytes);
bool IsAverageSizeInRange(quint64 kb);

// True for the types whose carved length is their record's average size: the
// user's own types and the built-in ones whose validator takes the average.
bool UsesAverageSize(quint32 typeId);

// The type id the next user-defined record gets, or -1 when all are taken.
int NextUserTypeId(const GlobalApp& app);

// True when a record of the file-type list has this extension (blanks around
// it and letter case ignored).
bool ExtensionExists(const GlobalApp& app, const QString& extension);

// The fields of a user-defined type that AppendHeaderRecord takes; texts in
// 8-bit characters, cut to their fields.
FileTypeRecord MakeUserFileType(const QString& name, const QString& extension, int group,
                                quint32 averageSizeKB, quint32 signatureOffset, const QByteArray& signature);

enum class HeaderEdit { NotFound, Written, WriteFailed };

// Stores a new average size for the first record of this type id (ids renumbered
// to positions first) and rewrites "HeaderFile.cfg".
HeaderEdit SetAverageSize(GlobalApp& app, quint32 typeId, quint32 sizeKB);

// Removes the first user-defined record of this type id (never the first
// record); the later records move down one id. Rewrites "HeaderFile.cfg".
HeaderEdit RemoveUserFileType(GlobalApp& app, quint32 typeId);
