// A size field larger than what the entry's clusters or the volume can hold:
// the entry is listed with what they hold and the field read is kept beside it,
// so the saver writes no more than that and says why the file is short.
#pragma once
#include "recovery/engine/results/tagNTDIR.h"

#include <QString>

// The field's bytes sit in the reserved tail, where no cluster-volume entry
// keeps anything else (a carved entry's date text takes at most its first 32
// bytes). HFS catalog records keep extents there: they carry no such field.
constexpr size_t kSizeFieldOffset = 216;
static_assert(kSizeFieldOffset + 8 <= sizeof(StoredNTDIR::reserved106), "size field slot");

void KeepSizeField(StoredNTDIR* entry, quint64 field);
// The size field read when it was more than the listed size; 0 otherwise.
quint64 SizeFieldBeyond(const StoredNTDIR& entry);
// Why a file is written short of its size field.
QString SizeFieldReason(quint64 field);
