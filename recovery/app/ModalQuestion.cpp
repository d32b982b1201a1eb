#include "recovery/app/ModalQuestion.h"

#include <QDialog>

namespace {

ModalAnswerer& Answerer()
{
    static ModalAnswerer answerer;
    return answerer;
}

} // namespace

int RunModal(QDialog& dialog)
{
    if (Answerer())
        return Answerer()(dialog);
    return dialog.exec();
}

void SetModalAnswerer(ModalAnswerer answerer)
{
    Answerer() = std::move(answerer);
}
