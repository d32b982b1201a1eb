#pragma once
#include <QString>

// The one gate between a name read from a volume (or typed by the user) and a
// path component on the destination: no "/", no NUL or control characters,
// never "." or "..", never empty, at most 255 bytes of UTF-8. Characters that
// cannot stand are replaced by '_', so distinct names rarely collide.
QString SafePathComponent(const QString& name);
