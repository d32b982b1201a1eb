#pragma once
#include <QString>
#include <QtGlobal>

// HFS volumes made by tools no one here wrote, as oracles beside the builder.

// Start and length, in the map's own units, of the first partition whose
// description holds the text, as The Sleuth Kit's mmls lists them.
bool MmlsPartition(const QString& image, int blockSize, const QString& description, quint64* start,
                   quint64* length);

// The text after "label:" on fsstat's line of that label; empty when there is none.
QString FsstatValue(const QString& fsstat, const QString& label);

// An HFS Plus volume of 512- or 2048-byte blocks (xorriso refuses 4096) made by
// xorriso from a folder and cut out of its hybrid image into `volume`; false
// after a test failure that says which tool failed.
bool MakeXorrisoHfsPlus(const QString& tree, int blockSize, const QString& volume);

// A classic HFS volume of `mib` MiB made by hformat, with the files of a flat
// folder copied in raw by hcopy; false after a test failure.
bool MakeClassicHfs(const QString& tree, int mib, const QString& volume);

// A copy, at `copy`, of an HFS Plus image whose volume lies at `start` (512-byte
// sectors), with both volume headers zeroed or, with `zero` false, both placing
// the catalog's first extent past the volume's end; false after a test failure.
bool CopyWithoutUsableHeaders(const QString& intact, quint64 start, bool zero, const QString& copy);
