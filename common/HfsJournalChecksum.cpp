/*
 * Shifts, adds and exclusive-ors byte by byte, then inverts; no bytes give 0xFFFFFFFF.
 */
#include "common/HfsJournalChecksum.h"

quint32 JournalChecksum(const QByteArray& bytes, int length)
{
    quint32 sum = 0;
    for (int i = 0; i < length && i < bytes.size(); ++i)
        sum = (sum << 8) ^ (sum + quint8(bytes[i]));
    return ~sum;
}
