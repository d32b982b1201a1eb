#pragma once
#include <QByteArray>

class QLineEdit;

// Takes the passphrase typed into a password field and clears the field, so the
// caller holds the only copy and can wipe it once the unlock tool has it.
QByteArray TakePassphrase(QLineEdit& field);
