#pragma once
#include "repair/app/TaskButtons.h"
#include "ui_MainWindowWidgt.h"

#include <QWidget>

namespace mendora {

// The start page: the product logo and one large button per task.
class MainWindowWidgt : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindowWidgt(QWidget* parent = nullptr);

    RebuildCustomButton* m_pRebuildButton = nullptr;
    PermissionsCustomButton* m_pPermissionsButton = nullptr;
    JournalingCustomButton* m_pJournalingButton = nullptr;

private:
    void OnInIt();
    void SetLayout();

    Ui_MainWindowWidgt ui;
};

} // namespace mendora
