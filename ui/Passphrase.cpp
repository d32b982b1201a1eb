#include "ui/Passphrase.h"

#include <QLineEdit>

QByteArray TakePassphrase(QLineEdit& field)
{
    QByteArray passphrase = field.text().toUtf8();
    field.clear();
    return passphrase;
}
