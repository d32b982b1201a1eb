#pragma once

// The windows are laid out for "Helvetica Neue", which Linux does not have; the
// fallback face is wider and clips the fixed-size labels. Draws the family with
// the first installed face of the same widths. Call once the application exists.
void MapDesignFonts();
