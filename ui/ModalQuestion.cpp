#include "ui/ModalQuestion.h"

#include <QDialog>

namespace {

ModalAnswerer& Answerer()
{
    static ModalAnswerer answerer;
    return answerer;
}

ModalAnswerer& DefaultAnswerer()
{
    static ModalAnswerer answerer;
    return answerer;
}

} // namespace

int RunModal(QDialog& dialog)
{
    if (Answerer())
        return Answerer()(dialog);
    if (DefaultAnswerer())
        return DefaultAnswerer()(dialog);
    return dialog.exec();
}

void SetModalAnswerer(ModalAnswerer answerer)
{
    Answerer() = std::move(answerer);
}

void SetDefaultModalAnswerer(ModalAnswerer answerer)
{
    DefaultAnswerer() = std::move(answerer);
}
