#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <utility>
#include <vector>

// Builds FILE records in memory, attribute by attribute, for the cases real
// volumes rarely show: damaged fields, exotic flags, rare layouts.
QByteArray Bytes(std::initializer_list<int> bytes);

class TestRecord
{
public:
    explicit TestRecord(char form = '0', quint8 flags = 1);

    int StandardInfo(quint32 fileAttributes, quint64 created = 0, quint64 modified = 0);
    int FileName(quint32 parent, const QString& name, quint8 space);
    int ResidentData(const QByteArray& value);
    int RunData(const QByteArray& runs, quint16 compressionUnit = 0, quint16 flags = 0, quint64 size = 0);
    // A non-resident attribute list of the given runs and data size.
    int AttributeList(const QByteArray& runs = ::Bytes({0x11, 1, 0x20}), quint64 size = 0);
    // A resident attribute list of entries (type, record holding it).
    int ResidentAttributeList(const std::vector<std::pair<quint8, quint32>>& entries);
    int IndexRoot(quint16 firstEntryReference);
    int IndexAllocation(const QByteArray& runs);
    int Raw(quint8 type, int length);   // an attribute of a type and length, otherwise zero
    void End();

    // The record as a volume stores it: sector ends replaced by the update sequence number.
    std::array<unsigned char, 1024> Stored() const;
    unsigned char* Bytes() { return m_b.data(); }

private:
    int Append(quint8 type, int length);
    void Put16(int at, quint16 v);
    void Put32(int at, quint32 v);
    void Put64(int at, quint64 v);

    std::array<unsigned char, 1024> m_b{};
    int m_next = 0x38;
    char m_form;
};

// Attribute-list entries of 32 bytes: type, length, record reference.
QByteArray AttributeListEntries(const std::vector<std::pair<quint8, quint32>>& entries);

// The clusters istat lists under a file's $DATA attribute (0 for sparse ones).
std::vector<quint64> IstatClusters(const QString& istat);

// A packed record's field by value: the checks must not bind references to unaligned fields.
template <class T> T Value(T field)
{
    return field;
}

// Puts back the application state an NTFS object writes (source path, read
// errors, found counters), so that no test leaves it to the next.
class SavedAppState
{
public:
    SavedAppState();
    ~SavedAppState();

private:
    QString m_source;
    QString m_device;
    qint32 m_badSectors;
};
