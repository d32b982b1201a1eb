#pragma once
#include <QString>

#include <functional>

namespace mendora {

// Sets the launcher, configuration list and help folder from the executable's folder.
void StoreStartUpPaths(const QString& executableDir);

// The program's translation files' folder.
QString TranslationFolderOf(const QString& executableDir);

// The system was started from installer media or from a bootable volume the
// program built: a marker under strSystemRoot.
bool CheckForBootFromDVD();

// Offers, one by one, to put back each volume whose write-back did not end
// (its backup under `backupRoot` still carries the mark) and whose device is here.
void OfferUnfinishedRestores(const QString& backupRoot);

enum class Agreement { AgreedBefore, AgreedNow, Declined };

// Asks `askUser` (true: the user agreed) unless the store says "Agree", and
// records a new agreement; a declined one leaves the store as it was.
Agreement FirstRunAgreement(const std::function<bool()>& askUser);

// The program's application-wide style sheet (the tool tips' colours).
QString RepairToolTipStyle();

} // namespace mendora
