/*
 * Describes the repair program to the update code: a shared constant whose configuration lookup
 * yields no value, and a copy whose lookup builds a PropertyList from the given path on each call.
 */
#include "update/UpdateProduct.h"

#include "common/PropertyList.h"

const UpdateProduct& RepairProduct()
{
    static const UpdateProduct product{QStringLiteral("Mendora"), QStringLiteral("Corvane Volume Repair"),
                                       QStringLiteral("3.0.0.0"), false, [](const QString&) { return QVariant(); }};
    return product;
}

UpdateProduct RepairProduct(const QString& plistPath)
{
    UpdateProduct product = RepairProduct();
    product.config = [plistPath](const QString& key) { return PropertyList(plistPath).Value(key); };
    return product;
}
