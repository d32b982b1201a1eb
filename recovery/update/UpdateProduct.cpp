#include "recovery/update/UpdateProduct.h"

#include "common/PropertyList.h"
#include "recovery/app/ProductConfig.h"
#include "recovery/update/BundleInstall.h"

const UpdateProduct& RecoveryProduct()
{
    static const UpdateProduct product{QStringLiteral("Salvora"), QStringLiteral("Corvane Bramkin Mac Data Recovery"),
                                       QStringLiteral("13.0.0.0"), true, ConfigValue};
    return product;
}

const UpdateProduct& RepairProduct()
{
    static const UpdateProduct product{
        QStringLiteral("Mendora"), QStringLiteral("Corvane Volume Repair"), QStringLiteral("3.0.0.0"), false,
        [](const QString& key) {
            return PropertyList(RunningBundlePath() + QStringLiteral("/Contents/Resources/Mendora.plist")).Value(key);
        }};
    return product;
}
