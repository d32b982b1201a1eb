#pragma once
#include <QList>
#include <QString>

// The diskN numbers of whole media, kept for the whole boot in one registry
// that every process shares (both programs, the stand-in tools), so that a
// disk keeps its name from the moment it is first seen until it goes, however
// many disks come and go beside it. A number once given is never given to
// another medium in the same boot: a scan, a record or a scan file may still
// hold it. A medium that comes back (the same serial, WWN or loop backing file)
// gets its old number again.
//
// The registry lives in $SALVORA_DRIVE_NAMES_DIR when set (tests point it at a
// folder of their own), else in /run/salvora; a process that may not write
// there reads it and names what it lacks after it, without keeping them.

// One whole medium present now.
struct DriveNameKey {
    QString device;     // "major:minor", or the kernel name where there is none
    QString identity;   // MediumIdentity of the medium
};

// The folder of the registry.
QString DriveNamesDir();

// The disk number of each medium, in the order given. Media the registry does
// not know yet are numbered in that order, after every number it holds.
QList<int> DriveNumbers(const QList<DriveNameKey>& present);

// The medium the registry gives `number` to; false when it gives it to none.
// Read only: a medium matching it exactly keeps that number in DriveNumbers.
bool RegisteredDrive(int number, DriveNameKey* key);

// Weak identities (a model and size, which two disks may share) follow their
// device: only a strong one (serial, WWN, loop backing file) takes an old
// number back on another device.
bool IsStrongIdentity(const QString& identity);
