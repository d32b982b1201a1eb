// The smallest program built on the shared window parts alone, as the repair
// program will be: a frameless main window with its title bar and one question
// answered through the modal hook. Prints the title it shows and the answer;
// exits 0 when the question was answered Yes. With a file name as its argument
// it also saves a picture of its window there.

#include "ui/FramelessWindow.h"
#include "ui/HostProgram.h"
#include "ui/ModalQuestion.h"
#include "ui/WindowParts.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

class RepairHost : public HostProgram
{
public:
    QString ProductTitle() const override { return QStringLiteral("Mendora Repair"); }
    QString WindowTitle() const override { return QStringLiteral("Mendora"); }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const RepairHost host;
    SetHostProgram(&host);
    SetModalAnswerer([](QDialog& dialog) {
        dialog.accept();
        return int(QDialog::Accepted);
    });

    Frameless<QMainWindow> window(nullptr, kMainWindowCaption);
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setWindowTitle(Host().WindowTitle());
    const TitleBar bar = BuildTitleBar(&window, WindowSlots(&window), Qt::AlignCenter);
    auto* strip = new QLabel;
    strip->setFixedHeight(30);
    FillTitleStrip(strip, bar.row, BareGrid());
    SetCentralFrame(&window, strip, new QFrame);
    window.resize(600, 400);
    MoveCenter(&window, 0);
    window.show();

    const QString picture = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTimer::singleShot(0, &window, [&] {
        if (!picture.isEmpty())
            window.grab().save(picture);
        Frameless<QDialog> question(&window);
        SetUpFramelessDialog(&question, new QLabel(&question), new QFrame(&question),
                             QStringLiteral("Repair the selected volume?"));
        const bool yes = RunModal(question) == QDialog::Accepted;
        std::printf("title: %s\nwindow: %s\nanswer: %s\n", qPrintable(bar.title->text()),
                    qPrintable(window.windowTitle()), yes ? "yes" : "no");
        std::fflush(stdout);
        QCoreApplication::exit(yes ? 0 : 1);
    });
    return app.exec();
}
