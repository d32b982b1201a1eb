#include "recovery/gui/app/DesignFonts.h"

#include <QFont>
#include <QStringList>

void MapDesignFonts()
{
    // Liberation Sans and the two Helvetica clones share its character widths.
    const QStringList sameWidths{QStringLiteral("Liberation Sans"), QStringLiteral("TeX Gyre Heros"),
                                 QStringLiteral("Nimbus Sans")};
    for (const char* family : {"Helvetica Neue", "Helvetica"})
        QFont::insertSubstitutions(QLatin1String(family), sameWidths);
}
