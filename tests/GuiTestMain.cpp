#include "TestSupport.h"

#include "platform/FontDpi.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    UseDesignFontDpi();
    QApplication app(argc, argv);
    // Each test process keeps its settings stores in a folder of its own: never the
    // user's, and never shared with the tests that run beside it.
    TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    ClearQuitRequestsAfterEachTest();
    return RUN_ALL_TESTS();
}
