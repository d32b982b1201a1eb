#include "recovery/engine/app/GlobalApp.h"

#include <gtest/gtest.h>

namespace {

TEST(GlobalAppState, InitialValues)
{
    GlobalApp app;
    EXPECT_EQ(app.bAllCategories, 1);
    EXPECT_EQ(app.titleTextColor[0], 115);
    EXPECT_EQ(app.titleTextColor[1], 115);
    EXPECT_EQ(app.titleTextColor[2], 141);
    EXPECT_EQ(app.dwScanWindowC, -1);
    EXPECT_EQ(app.dwScanWindowD, -1);
    EXPECT_EQ(app.dwTreeIndex, -1);
    EXPECT_EQ(app.dwScanWindowIndex, -1);
    EXPECT_EQ(app.bStopFlag.load(), 0);
    EXPECT_EQ(app.m_pCurrentDrive, nullptr);
    EXPECT_TRUE(app.strScrollBarStyle.contains(":/images/Resources/ScrollBar/"));
    EXPECT_EQ(app.parent(), nullptr);
    EXPECT_TRUE(app.objectName().isEmpty());
}

} // namespace
