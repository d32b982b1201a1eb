#pragma once

class QGridLayout;
class QLabel;
class QLayout;
class QPalette;
class QWidget;

// A row with `widget` centred between two stretches.
QGridLayout* CentredRow(QWidget* widget);

// Makes `label`, the dark ground of a window's page, and returns its grid with
// `heading` in row 1 between a 20-pixel top margin and a 10-pixel gap; the rows
// from 3 on are the caller's. `darkBase` paints the label's base role too.
QGridLayout* PageLabelGrid(QLabel*& label, QLayout* heading, bool darkBase = false);

// The blue selection and the light alternating rows of the drive, volume, image
// and scan-file lists.
void SetListRowColours(QPalette& colours);
