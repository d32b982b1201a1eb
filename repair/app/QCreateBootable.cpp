#include "repair/app/QCreateBootable.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mendora {

QCreateBootable::QCreateBootable(QWidget* parent)
    : QDialog(parent),
      StopButton(new QPushButton(tr("Stop"), this)),
      RetrieveBtn(new QPushButton(tr("Retrieve"), this)),
      DriveInfoLabel(new QLabel(this)),
      progressBar(new QProgressBar(this)),
      StartButton(new QPushButton(tr("Create Bootable USB"), this))
{
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    auto* column = new QVBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{DriveInfoLabel, progressBar, RetrieveBtn, StartButton, StopButton})
        column->addWidget(widget);
}

} // namespace mendora
