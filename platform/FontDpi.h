#pragma once

// The windows' fonts are sized in points as the original display counts them:
// 72 to the inch, one point a pixel. Other displays would draw them a third
// larger and overflow the fixed-size labels. Call before the application
// object is made; an explicit QT_FONT_DPI in the environment still wins.
void UseDesignFontDpi();
