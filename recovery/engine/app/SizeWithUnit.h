#pragma once
#include <QString>
#include <QtGlobal>

// A size in KB, MB or GB (binary units) with at most `digits` significant
// digits, cut (not rounded) two places after the point.
QString SizeWithUnit(quint64 bytes, int digits);
