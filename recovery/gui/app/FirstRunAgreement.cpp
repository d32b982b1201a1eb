/*
 * Shows the licence dialog until the stored answer equals "Agree"; a refusal stores nothing, so
 * the next start asks again.
 */
#include "recovery/gui/app/FirstRunAgreement.h"

#include "recovery/gui/app/QLicenseAgreement.h"

#include <QSettings>

bool FirstRunAgreement()
{
    QSettings prefs(QStringLiteral("corvane"), QStringLiteral("KGZPreferences"));
    const QString key = QStringLiteral("LicenseAgreement");
    const QString agreed = QStringLiteral("Agree");
    if (prefs.value(key).toString() == agreed)
        return true;
    QLicenseAgreement dialog;
    if (!UserAgreed(dialog))
        return false;
    prefs.setValue(key, agreed);
    return true;
}
