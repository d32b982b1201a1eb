#pragma once
#include "repair/engine/VolumeBackup.h"
#include "repair/engine/VolumeTools.h"

#include <QList>
#include <QString>

namespace mendora {

class OnReplaceClass;

enum class RestoreAnswer { Restored, Declined, Failed };

// The question put to the user about a write-back that did not end: the
// volume by its name and the device node the system gives it now.
QString RestoreQuestionText(const WriteBackMark& mark);
QString SystemNodeOf(const WriteBackMark& mark);
// The question dialog grown to show all of its text.
void FitQuestion(OnReplaceClass& question);

// Asks whether to put the volume back from the backup of a write-back that did
// not end; on Yes puts it back (on a worker thread, the program waiting), checks
// it byte for byte, clears the mark when it checks out and tells the outcome.
RestoreAnswer OfferRestore(const WriteBackMark& mark);

// The marked backups under `root` whose device still holds their volume; only
// those of `volume` when it is given.
QList<WriteBackMark> UnfinishedWriteBacks(const QString& root, const VolumePlace* volume = nullptr);

} // namespace mendora
