#include "repair/app/DriveInsertEjectInfo.h"

namespace mendora {

void DriveInsertEjectInfo::OnDeviceInsertEjectInfo(const QString& bsdName)
{
    Q_UNUSED(bsdName);
    emit OnDriveRefresh();
}

DriveInsertEjectInfo& InsertEjectInfo()
{
    static DriveInsertEjectInfo info;
    return info;
}

} // namespace mendora
