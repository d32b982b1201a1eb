#include "common/ByteOrder.h"

#include <QtEndian>

#include <cstring>

quint8 ProgramRunningOnPowerPc = 0;

namespace {

template <class T> T Load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The field's bytes taken in the reverse of the host's order.
template <class T> T Reversed(const void* p)
{
    return Q_BYTE_ORDER == Q_BIG_ENDIAN ? qFromLittleEndian<T>(p) : qFromBigEndian<T>(p);
}

bool HostBigEndian()
{
    return ProgramRunningOnPowerPc != 0;
}

} // namespace

quint32 GetDword(const void* p)
{
    return p ? Reversed<quint32>(p) : 0;
}

quint16 GetWord(const void* p)
{
    return p ? Reversed<quint16>(p) : 0;
}

quint64 GetLargeInteger(const void* p)
{
    return Reversed<quint64>(p);
}

quint64 GetLargeInteger(const void* p, quint8 order)
{
    return HostBigEndian() != (order == 1) ? Reversed<quint64>(p) : Load<quint64>(p);
}

int GetWordValue(const void* p, quint8 order)
{
    const quint16 v = HostBigEndian() != (order == 1) ? Reversed<quint16>(p) : Load<quint16>(p);
    return static_cast<qint16>(v);
}

quint32 ReturnRelativeSector(const void* entry)
{
    const auto* field = static_cast<const unsigned char*>(entry) + 8;
    return HostBigEndian() ? GetDword(field) : Load<quint32>(field);
}

void GetUnicodeStringForPowerPC(void* text, quint32 lengthBytes)
{
    auto* b = static_cast<unsigned char*>(text);
    for (quint32 i = 0; i + 1 < lengthBytes; i += 2)
        std::swap(b[i], b[i + 1]);
}

quint16 ReadBE16(const void* p) { return qFromBigEndian<quint16>(p); }
quint32 ReadBE32(const void* p) { return qFromBigEndian<quint32>(p); }
quint64 ReadBE64(const void* p) { return qFromBigEndian<quint64>(p); }
quint16 ReadLE16(const void* p) { return qFromLittleEndian<quint16>(p); }
quint32 ReadLE32(const void* p) { return qFromLittleEndian<quint32>(p); }
quint64 ReadLE64(const void* p) { return qFromLittleEndian<quint64>(p); }
