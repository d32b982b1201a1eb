/*
 * Plugs PropertyList into QSettings: one callback parses the device into the settings map, the
 * other builds a fresh list from the map and writes it out.
 */
#include "common/PlistSettings.h"

#include "common/PropertyList.h"

namespace {

bool ReadPlist(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray data = device.readAll();
    // An empty file counts as an empty store; Parse would refuse it as malformed.
    if (data.trimmed().isEmpty())
        return true;
    PropertyList list{QString()};
    if (!list.Parse(data))
        return false;
    for (const QString& key : list.Keys()) {
        const QVariant value = list.Value(key);
        if (value.isValid())
            map.insert(key, value);
    }
    return true;
}

bool WritePlist(QIODevice& device, const QSettings::SettingsMap& map)
{
    PropertyList list{QString()};
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        list.SetValue(it.key(), it.value());
    return list.Write(device);
}

} // namespace

QSettings::Format PlistFormat()
{
    // Registered once, since each registerFormat call takes another custom format.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("plist"), ReadPlist, WritePlist);
    return format;
}
