#pragma once
#include <QDialog>
#include <QSize>

// The size of a dialog built from a generated form.
template <class Form>
QSize BuiltDialogSize()
{
    QDialog dialog;
    Form form;
    form.setupUi(&dialog);
    return dialog.size();
}
