#include "NtfsTestRecord.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QStringList>

#include <cstring>

namespace {
constexpr quint16 kSequenceNumber = 0x0007;
}

QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

TestRecord::TestRecord(char form, quint8 flags) : m_form(form)
{
    std::memcpy(m_b.data(), "FILE", 4);
    m_b[4] = quint8(form);
    Put16(20, quint16(m_next));
    m_b[22] = flags;
    // Distinct bytes where the sector ends lie, so a fix-up shows.
    Put16(510, 0xA1B2);
    Put16(1022, 0xC3D4);
}

void TestRecord::Put16(int at, quint16 v)
{
    m_b[at] = quint8(v);
    m_b[at + 1] = quint8(v >> 8);
}

void TestRecord::Put32(int at, quint32 v)
{
    Put16(at, quint16(v));
    Put16(at + 2, quint16(v >> 16));
}

void TestRecord::Put64(int at, quint64 v)
{
    Put32(at, quint32(v));
    Put32(at + 4, quint32(v >> 32));
}

int TestRecord::Append(quint8 type, int length)
{
    length = (length + 7) & ~7;
    const int at = m_next;
    Put32(at, type);
    Put32(at + 4, quint32(length));
    m_next += length;
    return at;
}

int TestRecord::Raw(quint8 type, int length)
{
    return Append(type, length);
}

int TestRecord::StandardInfo(quint32 fileAttributes, quint64 created, quint64 modified)
{
    const int a = Append(0x10, 24 + 72);
    Put32(a + 16, 72);
    Put16(a + 20, 0x18);
    Put64(a + 24, created);
    Put64(a + 32, modified);
    Put32(a + 56, fileAttributes);
    return a;
}

int TestRecord::FileName(quint32 parent, const QString& name, quint8 space)
{
    const int a = Append(0x30, 90 + 2 * int(name.size()));
    Put32(a + 16, quint32(66 + 2 * name.size()));
    Put16(a + 20, 0x18);
    Put64(a + 24, parent | (quint64(1) << 48));
    m_b[a + 88] = quint8(name.size());
    m_b[a + 89] = space;
    for (int i = 0; i < name.size(); ++i)
        Put16(a + 90 + 2 * i, name[i].unicode());
    return a;
}

int TestRecord::ResidentData(const QByteArray& value)
{
    const int a = Append(0x80, 24 + int(value.size()));
    Put32(a + 16, quint32(value.size()));
    Put16(a + 20, 0x18);
    std::memcpy(m_b.data() + a + 24, value.constData(), size_t(value.size()));
    return a;
}

int TestRecord::RunData(const QByteArray& runs, quint16 compressionUnit, quint16 flags, quint64 size)
{
    const int a = Append(0x80, 0x40 + int(runs.size()) + 1);
    m_b[a + 8] = 1;
    Put16(a + 12, flags);
    Put16(a + 32, 0x40);
    Put16(a + 34, compressionUnit);
    Put64(a + 40, size);
    Put64(a + 48, size);
    Put64(a + 56, size);
    std::memcpy(m_b.data() + a + 0x40, runs.constData(), size_t(runs.size()));
    return a;
}

int TestRecord::AttributeList(const QByteArray& runs, quint64 size)
{
    const int a = Append(0x20, 0x40 + int(runs.size()) + 1);
    m_b[a + 8] = 1;
    Put16(a + 32, 0x40);
    Put64(a + 40, size);
    Put64(a + 48, size);
    Put64(a + 56, size);
    std::memcpy(m_b.data() + a + 0x40, runs.constData(), size_t(runs.size()));
    return a;
}

QByteArray AttributeListEntries(const std::vector<std::pair<quint8, quint32>>& entries)
{
    QByteArray out;
    for (const auto& e : entries) {
        QByteArray entry(32, '\0');
        entry[0] = char(e.first);
        entry[4] = 32;
        std::memcpy(entry.data() + 16, &e.second, 4);
        out += entry;
    }
    return out;
}

int TestRecord::ResidentAttributeList(const std::vector<std::pair<quint8, quint32>>& entries)
{
    const QByteArray value = AttributeListEntries(entries);
    const int a = Append(0x20, 24 + int(value.size()));
    Put32(a + 16, quint32(value.size()));
    Put16(a + 20, 0x18);
    std::memcpy(m_b.data() + a + 24, value.constData(), size_t(value.size()));
    return a;
}

int TestRecord::IndexRoot(quint16 firstEntryReference)
{
    const int a = Append(0x90, 0x58);
    Put16(a + 20, 0x20);
    Put16(a + 64, firstEntryReference);
    return a;
}

int TestRecord::IndexAllocation(const QByteArray& runs)
{
    const int a = Append(0xA0, 0x48 + int(runs.size()) + 1);
    m_b[a + 8] = 1;
    Put16(a + 32, 0x48);
    std::memcpy(m_b.data() + a + 0x48, runs.constData(), size_t(runs.size()));
    return a;
}

void TestRecord::End()
{
    if (m_next + 4 <= 1024)
        Put32(m_next, 0xFFFFFFFF);
}

std::array<unsigned char, 1024> TestRecord::Stored() const
{
    std::array<unsigned char, 1024> out = m_b;
    const int usa = m_form == '*' ? 42 : 48;
    out[usa] = quint8(kSequenceNumber);
    out[usa + 1] = quint8(kSequenceNumber >> 8);
    std::memcpy(out.data() + usa + 2, m_b.data() + 510, 2);
    std::memcpy(out.data() + usa + 4, m_b.data() + 1022, 2);
    out[510] = out[1022] = quint8(kSequenceNumber);
    out[511] = out[1023] = quint8(kSequenceNumber >> 8);
    return out;
}

SavedAppState::SavedAppState()
    : m_source(App().strSourcePath), m_device(App().strDevicePath), m_badSectors(App().dwBadSectors)
{
}

SavedAppState::~SavedAppState()
{
    App().strSourcePath = m_source;
    App().strDevicePath = m_device;
    App().dwBadSectors = m_badSectors;
}

std::vector<quint64> IstatClusters(const QString& istat)
{
    std::vector<quint64> clusters;
    const int data = istat.indexOf(QStringLiteral("Type: $DATA"));
    if (data < 0)
        return clusters;
    const QStringList lines = istat.mid(data).split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size() && !lines[i].startsWith(QLatin1String("Type:")); ++i)
        for (const QString& n : lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            clusters.push_back(n.toULongLong());
    return clusters;
}
