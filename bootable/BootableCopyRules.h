#pragma once
#include <QString>
#include <QStringList>

// The arguments of the one rsync run that copies the system tree under
// `sourceRoot` onto the volume at `targetRoot`: the top-level items it takes,
// the contents it prunes, and the host secrets it never copies.
QStringList SystemCopyArguments(const QString& sourceRoot, const QString& targetRoot);

// True for a host secret (SSH host keys, password and account databases,
// keychains, the auth and system logs) or a path inside one; `path` is from the system root.
bool IsHostSecret(const QString& path);

// The host secrets that exist inside `folder` (a path from the system root) of
// the tree at `systemRoot`, as paths from that root.
QStringList HostSecretsInside(const QString& systemRoot, const QString& folder);
