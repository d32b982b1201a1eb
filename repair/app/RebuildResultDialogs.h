#pragma once
#include "ui/FramelessWindow.h"
#include "ui_RebuildComplete.h"
#include "ui_RebuildFailed.h"

namespace mendora {

// The two small dialogs that say how a write-back of a rebuilt directory
// ended. "OK" hides the dialog (the form's own connection), then emits
// InitialSetting(); Escape does nothing; the top 30 rows drag it.
class RebuildResultDialog : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit RebuildResultDialog(QWidget* parent);

signals:
    void InitialSetting();

public slots:
    void OnClose();

protected:
    // After setupUi: modal, frameless, the button's look and its slot.
    void Finish(QPushButton* okButton);
};

class RebuildComplete : public RebuildResultDialog, public Ui_RebuildComplete
{
    Q_OBJECT

public:
    explicit RebuildComplete(QWidget* parent = nullptr);
};

class RebuildFailed : public RebuildResultDialog, public Ui_RebuildFailed
{
    Q_OBJECT

public:
    explicit RebuildFailed(QWidget* parent = nullptr);

    // What went wrong, in plain text, in the form's wording and colours.
    void SetMessage(const QString& text);
};

} // namespace mendora
