#pragma once
#include <QString>
#include <QStringList>

// The arguments of the one rsync run that copies the system tree under
// `sourceRoot` onto the volume at `targetRoot`: the top-level items it takes,
// the contents it prunes, and the host secrets it never copies.
QStringList SystemCopyArguments(const QString& sourceRoot, const QString& targetRoot);
