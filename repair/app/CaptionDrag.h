#pragma once
#include <QRect>
#include <QWidget>

namespace mendora {

// The strip whose press drags a repair window: `height` pixel rows below the top
// edge, the row at `height` included, wherever along the width.
inline QRect CaptionStrip(int height)
{
    return QRect(0, 0, QWIDGETSIZE_MAX, height + 1);
}

} // namespace mendora
