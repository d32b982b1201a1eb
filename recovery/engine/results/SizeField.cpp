#include "recovery/engine/results/SizeField.h"

#include "common/ByteOrder.h"

#include <QCoreApplication>

void KeepSizeField(StoredNTDIR* entry, quint64 field)
{
    unsigned char* at = entry->reserved106 + kSizeFieldOffset;
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(field >> (8 * i));
}

quint64 SizeFieldBeyond(const StoredNTDIR& entry)
{
    const quint64 field = ReadLE64(entry.reserved106 + kSizeFieldOffset);
    return field > entry.llSize ? field : 0;
}

QString SizeFieldReason(quint64 field)
{
    return QCoreApplication::translate("SizeField", "its size field reads %1 bytes, more than the volume holds")
        .arg(field);
}
