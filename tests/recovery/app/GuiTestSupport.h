#pragma once
#include "recovery/app/ModalQuestion.h"

#include <QAbstractButton>
#include <QDialog>

// Answers every modal dialog of the test by clicking a button (found by object
// name); the dialog's result is what RunModal returns. Restores exec() when done.
class ClickAnswer
{
public:
    explicit ClickAnswer(const char* buttonName)
    {
        SetModalAnswerer([this, buttonName](QDialog& dialog) {
            ++asked;
            if (auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(buttonName)))
                button->click();
            return dialog.result();
        });
    }
    ~ClickAnswer() { SetModalAnswerer({}); }

    int asked = 0;
};
