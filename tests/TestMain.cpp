#include "TestSupport.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each test process keeps its settings stores in a folder of its own: never the
    // user's, and never shared with the tests that run beside it.
    TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    ClearQuitRequestsAfterEachTest();
    return RUN_ALL_TESTS();
}
