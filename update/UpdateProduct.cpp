#include "update/UpdateProduct.h"

#include "common/PropertyList.h"
#include "update/BundleInstall.h"

const UpdateProduct& RepairProduct()
{
    static const UpdateProduct product{
        QStringLiteral("Mendora"), QStringLiteral("Corvane Volume Repair"), QStringLiteral("3.0.0.0"), false,
        [](const QString& key) {
            return PropertyList(RunningBundlePath() + QStringLiteral("/Contents/Resources/Mendora.plist")).Value(key);
        }};
    return product;
}
