#pragma once
#include <QByteArray>
#include <QString>

#include <array>

// A version line such as "13.0.1.0" or "3.0.1.0" read as four numbers between dots,
// whatever the width of each. A part that is missing
// or not a plain decimal number counts as 0; `valid` says whether the major part was one.
struct VersionNumber {
    std::array<int, 4> parts{};
    bool valid = false;
};

VersionNumber ParseVersionLine(const QString& line);

// -1, 0 or 1 as a is older, the same or newer than b, part by part.
int CompareVersions(const VersionNumber& a, const VersionNumber& b);

// The version line of a version file: its first line without white space at either end.
QString ReadVersionLine(const QByteArray& fileContent);

enum class UpdateKind { None, Minor, Major };

// What the server's version line offers against the running program's own version
// and the installed version recorded in the version store ("VNo", may be empty).
// Only a newer version is offered; it is major when its first number is larger.
UpdateKind DecideUpdate(const QString& serverLine, const QString& ownVersion, const QString& storedVersion);
