/*
 * Builds thread and folder records as big-endian bytes and keeps the records of one pass. The
 * store's vector owns each record on the heap while both indexes hold bare pointers, which stay
 * valid as the vector grows. Append fills the list and the indexes together.
 */
#include "repair/engine/CatalogRecordStore.h"

#include <QtEndian>

#include <algorithm>

QByteArray MakeThreadRecord(quint16 threadType, quint32 id, quint32 parentId, const QString& name)
{
    // The zero fill supplies the key's empty name length at byte 6 and the unused bytes at 10; a
    // three-unit name makes 24 bytes.
    QByteArray record(18 + 2 * name.size(), '\0');
    char* b = record.data();
    qToBigEndian<quint16>(6, b);
    qToBigEndian<quint32>(id, b + 2);
    qToBigEndian<quint16>(threadType, b + 8);
    qToBigEndian<quint32>(parentId, b + 12);
    qToBigEndian<quint16>(quint16(name.size()), b + 16);
    for (int i = 0; i < name.size(); ++i)
        qToBigEndian<quint16>(name.at(i).unicode(), b + 18 + 2 * i);
    return record;
}

QByteArray MakeFolderRecord(quint32 id, quint32 parentId, const QString& name, quint32 date)
{
    constexpr int kBodyBytes = 88;
    // The key length leaves out its own two bytes: a five-unit name gives 16, and the body starts
    // at 18.
    const int body = 8 + 2 * name.size();
    QByteArray record(body + kBodyBytes, '\0');
    char* b = record.data();
    qToBigEndian<quint16>(quint16(6 + 2 * name.size()), b);
    qToBigEndian<quint32>(parentId, b + 2);
    qToBigEndian<quint16>(quint16(name.size()), b + 6);
    for (int i = 0; i < name.size(); ++i)
        qToBigEndian<quint16>(name.at(i).unicode(), b + 8 + 2 * i);
    qToBigEndian<quint16>(1, b + body);
    qToBigEndian<quint32>(id, b + body + 8);
    // Created, content, attributes and access: the one date known.
    for (int at = 12; at <= 24; at += 4)
        qToBigEndian<quint32>(date, b + body + at);
    return record;
}

_CatalogAttributeInfo* CatalogRecordStore::Append(_CatalogAttributeInfo record)
{
    record.order = m_NextOrder++;
    m_Records.push_back(std::make_unique<_CatalogAttributeInfo>(std::move(record)));
    _CatalogAttributeInfo* r = m_Records.back().get();
    // A folder 20 under parent 35 enters the set; threads do not, and an ID met twice stays one
    // entry.
    if (r->id < r->parentId && (r->recordType == 1 || r->recordType == 2))
        m_LowIdSet.insert(r->id, r->id);
    m_ParentIndex.insert(r->parentId, r);
    m_IdIndex.insert(r->id, r);
    return r;
}

void CatalogRecordStore::Clear()
{
    m_ParentIndex.clear();
    m_IdIndex.clear();
    m_LowIdSet.clear();
    m_LowIdList.clear();
    m_Records.clear();
    m_NextOrder = 0;
    LostItem_Id = 0;
    dwGlobalHFSID = 0;
    nextCatalogID = 0;
}

void CatalogRecordStore::FreeDropped()
{
    // The records kept stay in scan order at their old addresses, their order numbers unchanged.
    m_Records.erase(std::remove_if(m_Records.begin(), m_Records.end(),
                                   [](const std::unique_ptr<_CatalogAttributeInfo>& r) { return r->dropped; }),
                    m_Records.end());
}
