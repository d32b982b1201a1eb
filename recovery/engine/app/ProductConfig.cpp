#include "recovery/engine/app/ProductConfig.h"

#include "common/PropertyList.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QSettings>

namespace {

QString StoreKey(const QString& key)
{
    return QStringLiteral("Configuration/") + key;
}

} // namespace

QVariant ConfigValue(const QString& key)
{
    const QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    const QVariant kept = store.value(StoreKey(key));
    if (kept.isValid())
        return kept;
    return PropertyList(App().strPlistPath).Value(key);
}

QString ConfigText(const QString& key)
{
    return ConfigValue(key).toString();
}

bool ConfigFlag(const QString& key)
{
    return ConfigValue(key).toBool();
}

bool SetConfigValue(const QString& key, const QVariant& value)
{
    PropertyList plist(App().strPlistPath);
    plist.SetValue(key, value);
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    if (plist.Save()) {
        store.remove(StoreKey(key));
        return true;
    }
    store.setValue(StoreKey(key), value);
    return false;
}
