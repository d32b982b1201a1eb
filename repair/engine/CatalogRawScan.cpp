#include "repair/engine/CatalogRawScan.h"

#include "common/ByteOrder.h"

namespace {
constexpr quint32 kDescriptorBytes = 14;
constexpr quint32 kUnexaminedTail = 32;   // the last bytes of a node never start a record
constexpr quint32 kMaxKeyLength = 516;
constexpr quint32 kThreadKeyLength = 6;
constexpr int kMaxNameUnits = 255;
} // namespace

bool IsPlausibleCatalogRecord(CatalogLeafNode::Status status, const CatalogRecord& r)
{
    const int n = r.name.size();
    if (n < 1 || n > kMaxNameUnits || r.id == 0)
        return false;
    if (status == CatalogLeafNode::kRecord)
        return r.keyLength != kThreadKeyLength && r.parentId != 0 && r.keyLength == quint32(2 * n + 6);
    if (status == CatalogLeafNode::kThread)
        return r.keyLength == kThreadKeyLength && r.threadParentId != 0;
    return false;
}

void SearchCatalogNode(const unsigned char* node, quint32 nodeSize,
                       const std::function<void(const CatalogRecord&, quint32)>& found)
{
    if (nodeSize <= kUnexaminedTail + kDescriptorBytes)
        return;
    const CatalogLeafNode leaf(node, nodeSize, false);
    quint32 p = kDescriptorBytes;
    while (p < nodeSize - kUnexaminedTail) {
        const quint32 keyLength = ReadBE16(node + p);
        if (keyLength < 1 || keyLength > kMaxKeyLength || keyLength % 2 != 0) {
            p += 2;
            continue;
        }
        CatalogRecord r;
        const CatalogLeafNode::Status status = leaf.ReadAt(p, &r);
        if (!IsPlausibleCatalogRecord(status, r)) {
            p += 2;
            continue;
        }
        const quint32 parent = status == CatalogLeafNode::kThread ? r.threadParentId : r.parentId;
        if (parent != r.id)
            found(r, p);
        p = r.end;
    }
}
