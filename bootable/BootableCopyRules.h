#pragma once
#include <QString>
#include <QStringList>

// The arguments of the one rsync run that copies the system tree under
// `sourceRoot` onto the volume at `targetRoot`: the host secrets it never
// copies first, then the top-level items it takes (`includes`) and the contents
// it prunes (`excludes`), in their order, repeated patterns kept.
QStringList SystemCopyArguments(const QString& sourceRoot, const QString& targetRoot, const QStringList& includes,
                                const QStringList& excludes);

// The recovery USB build's lists for SystemCopyArguments.
const QStringList& RecoveryCopyIncludes();
const QStringList& RecoveryCopyExcludes();

// True when a host secret may lie inside `folder` (a path from the system root).
bool MayHoldHostSecrets(const QString& folder);

// The rsync arguments that copy the system's `folder` (a path from the system
// root, found at `sourceFolder`) to `targetFolder` without the host secrets inside it.
QStringList FolderCopyWithoutSecrets(const QString& sourceFolder, const QString& folder, const QString& targetFolder);

// True for a host secret (SSH host keys, password and account databases,
// keychains, the auth and system logs) or a path inside one; `path` is from the system root.
bool IsHostSecret(const QString& path);

// The host secrets that exist inside `folder` (a path from the system root) of
// the tree at `systemRoot`, as paths from that root.
QStringList HostSecretsInside(const QString& systemRoot, const QString& folder);
