#include "platform/FontDpi.h"

#include <QByteArray>
#include <QtGlobal>

void UseDesignFontDpi()
{
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "72");
}
