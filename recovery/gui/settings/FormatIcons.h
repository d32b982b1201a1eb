#pragma once
#include <QIcon>
#include <QString>

// The picture of a file type by its type id: each built-in id has its own
// format picture, every other id (the user's types) the generic file picture.
QString FormatIconPath(quint32 typeId);

// A new icon holding that picture at 48 x 48.
QIcon GetFormatIcon(quint32 typeId);
