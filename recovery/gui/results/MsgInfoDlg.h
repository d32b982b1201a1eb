#pragma once
#include "ui/FramelessWindow.h"
#include "ui_MsgDlg.h"

#include <QDialog>

// The message that a scan has finished: what was found and a hint on what to
// do next. Escape leaves it open; its OK button closes it.
class MsgInfoDlg : public Frameless<QDialog>, public Ui_MsgDlg
{
    Q_OBJECT

public:
    explicit MsgInfoDlg(QWidget* parent = nullptr);
};
