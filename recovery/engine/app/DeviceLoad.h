#pragma once

// One device load: rebuilds the global drive list (whole disks, then their
// volumes) and the optical-drive context, holding the drive-list lock
// throughout so that no reader walks a list being freed.
void ReloadDriveList();
