#include "recovery/app/MainWindowFrame.h"

#include "recovery/results/TitleButtons.h"

#include <QGridLayout>
#include <QIcon>
#include <QMainWindow>
#include <QSettings>

namespace {

QSettings GeometryStore()
{
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("CorvaneBramkinGeometrySettings"));
}

QIcon ButtonPicture(const char* button, const char* state)
{
    return QIcon(QStringLiteral(":/images/TitleBar/img_%1%2.png").arg(QLatin1String(button), QLatin1String(state)));
}

void ShowAll(const WindowButtons& b, const char* state)
{
    b.minimize->setIcon(ButtonPicture("Minimize", state));
    b.maximize->setIcon(ButtonPicture("Maximize", state));
    b.close->setIcon(ButtonPicture("Close", state));
}

} // namespace

WindowButtons CreateWindowButtons()
{
    WindowButtons b;
    b.box = new QLabel;
    b.box->setFixedSize(60, 30);
    b.minimize = new MinimizeButton;
    b.maximize = new MaximizeButton;
    b.close = new CloseTitleButton;
    auto* grid = new QGridLayout(b.box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(b.close, 0, 0, Qt::AlignCenter);
    grid->addWidget(b.minimize, 0, 1, Qt::AlignCenter);
    grid->addWidget(b.maximize, 0, 2, Qt::AlignCenter);
    ShowAll(b, "");
    const std::pair<TitleButton*, const char*> named[] = {
        {b.minimize, "Minimize"}, {b.maximize, "Maximize"}, {b.close, "Close"}};
    for (const auto& [button, name] : named) {
        button->setFixedSize(12, 12);
        QObject::connect(button, &TitleButton::MouseEnter, b.box, [b] { ShowAll(b, "Hover"); });
        QObject::connect(button, &TitleButton::MouseLeave, b.box, [b] { ShowAll(b, ""); });
        QObject::connect(button, &TitleButton::MousePressed, b.box,
                         [button = button, name = name] { button->setIcon(ButtonPicture(name, "Pressed")); });
    }
    return b;
}

void SaveMainWindowGeometry(QMainWindow* window, bool withState)
{
    QSettings store = GeometryStore();
    store.setValue(QStringLiteral("geometry"), window->saveGeometry());
    if (withState)
        store.setValue(QStringLiteral("state"), window->saveState(0));
}

void RestoreMainWindowGeometry(QWidget* window)
{
    window->restoreGeometry(GeometryStore().value(QStringLiteral("geometry")).toByteArray());
}
