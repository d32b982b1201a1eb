#include "recovery/app/GlobalApp.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    App().bBigEndianHost = Q_BYTE_ORDER == Q_BIG_ENDIAN ? 1 : 0;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Salvora"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
