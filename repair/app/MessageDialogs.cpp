#include "repair/app/MessageDialogs.h"

namespace mendora {

InformationClass::InformationClass(QWidget* parent) : MessageDialog<Ui_InfoDlg>(parent) {}

CloseWindClass::CloseWindClass(QWidget* parent) : MessageDialog<Ui_CloseDlg>(parent)
{
    CentreCaption();
}

OnReplaceClass::OnReplaceClass(QWidget* parent) : MessageDialog<Ui_ReplaceDlgPer>(parent)
{
    CentreCaption();
}

OnCancleClass::OnCancleClass(QWidget* parent) : MessageDialog<Ui_CancelDlg>(parent)
{
    CentreCaption();
}

} // namespace mendora
