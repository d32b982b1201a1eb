#pragma once
#include <QString>
#include <QStringList>

class GlobalApp;

// The masks of a filter text: a group label keeps what stands inside its
// parentheses; parts are split at commas, empty parts dropped, blanks kept.
QStringList SplitFilterText(const QString& text);

// Replaces the saving filter by these masks (Latin-1 copies, in order).
void BuildMaskList(GlobalApp& app, const QStringList& masks);
// Frees the saving filter: every file is saved again.
void FreeMaskList(GlobalApp& app);
