#pragma once
#include "ui_LogReportDlg.h"

#include <QDialog>

namespace mendora {

// The Logs command's window: a picture strip over an empty browser, as the
// program writes no log. It keeps its normal frame.
class LogReport : public QDialog, public Ui_LogReportDlg
{
    Q_OBJECT

public:
    explicit LogReport(QWidget* parent = nullptr);

public slots:
    void CloseWindow();
};

} // namespace mendora
