#pragma once
#include <QString>
#include <QVariant>

// The product's configuration property list (GlobalApp::strPlistPath), read afresh
// on each use. An answer that could not be written back into the file is kept in
// the user's store and wins over the file from then on.
QVariant ConfigValue(const QString& key);
QString ConfigText(const QString& key);
bool ConfigFlag(const QString& key); // absent means false

// Returns false when the file could not be written and the user's store holds the value.
bool SetConfigValue(const QString& key, const QVariant& value);
