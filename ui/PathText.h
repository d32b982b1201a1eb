#pragma once
#include <QString>

class QFontMetrics;

// Paths in a text shown with word wrap: line breaking would otherwise split
// "/dev/loop3" after any slash. A path that fits a line of `width` pixels is
// kept whole (word joiners after its slashes and hyphens); a longer one may
// break after its slashes, never elsewhere inside it. A path here is any
// run of non-blank characters that holds a slash; markup is left as it is.
QString KeepPathsWhole(const QString& text, const QFontMetrics& metrics, int width);

// The text as it reads, without the marks KeepPathsWhole put in.
QString WithoutPathMarks(QString text);
