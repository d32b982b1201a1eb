#include "recovery/engine/app/RecoveryProduct.h"

#include "recovery/engine/app/ProductConfig.h"

const UpdateProduct& RecoveryProduct()
{
    static const UpdateProduct product{QStringLiteral("Salvora"), QStringLiteral("Corvane Bramkin Mac Data Recovery"),
                                       QStringLiteral("13.0.0.0"), true, ConfigValue};
    return product;
}
