#pragma once
#include "ui_ManuallyAddHeader.h"

#include <QWidget>

class QKeyEvent;

// Group names of the add pages; a record stores the position plus one.
QStringList FileTypeGroupNames();

// Asks whether a second signature may be added for an extension that exists;
// true to go on.
bool ConfirmExistingExtension(QWidget* parent);

// The add page for a user who knows the type's signature: name, extension,
// group, size, header bytes and their offset, appended to "HeaderFile.cfg".
class ManuallyAddHeaderWdgt : public QWidget
{
    Q_OBJECT

public:
    explicit ManuallyAddHeaderWdgt(QWidget* parent = nullptr);

    // True when one record was appended; otherwise the reason is shown or left
    // in the add-header status.
    bool AddHeader();
    void ResetFields();

    Ui_ManuallyAddHeader ui;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool HasInvalidHeaderFormat() const;
};
