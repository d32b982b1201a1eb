#pragma once
#include "common/Drive.h"

#include <QByteArray>

// The program's own writes change what a volume's identity reads
// (common/SourceIdentity.h): a rebuilt directory may give the volume its name
// back, a restore puts back what a half-written volume had lost. Each such
// write notes the identity the volume had before it and the one it has after,
// so that a choice made before the write is still the same volume after it,
// while a change the program did not make still refuses.

// After a write of the program's own to a volume whose identity was `before`.
void NoteOwnWrite(const QByteArray& before, const QByteArray& after);

// Stamps the record afresh after the program wrote its volume, noting the change.
void RestampAfterOwnWrite(Drive* drive);

// The identity a volume noted as `identity` has after the program's own writes
// since (itself when there were none).
QByteArray AfterOwnWrites(const QByteArray& identity);
