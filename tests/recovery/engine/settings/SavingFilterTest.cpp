#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/MaskItem.h"
#include "recovery/engine/settings/SavingFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(SavingFilter, SplitsGroupLabelsAndTypedMasks)
{
    EXPECT_EQ(SplitFilterText(QStringLiteral("Video Files(*.avi,*.mp4,*.wmv,*.mov)")),
              (QStringList{"*.avi", "*.mp4", "*.wmv", "*.mov"}));
    EXPECT_EQ(SplitFilterText(QStringLiteral("*.jpg,*.bmp")), (QStringList{"*.jpg", "*.bmp"}));
    EXPECT_EQ(SplitFilterText(QStringLiteral("*.jpg,,*.bmp, *.gif")), (QStringList{"*.jpg", "*.bmp", " *.gif"}));
}

// The list the saver consults: include or exclude by extension, case ignored.
TEST(SavingFilter, MaskListDecidesWhatIsSaved)
{
    GlobalApp app;
    BuildMaskList(app, {QStringLiteral("*.jpg")});
    ASSERT_TRUE(app.m_pMaskList);
    EXPECT_STREQ(app.m_pMaskList->mask, "*.jpg");
    EXPECT_FALSE(app.m_pMaskList->next);
    EXPECT_TRUE(GlobalApp::IsMaskedExtension(u"PHOTO.JPG", app.m_pMaskList, false));
    EXPECT_FALSE(GlobalApp::IsMaskedExtension(u"photo.png", app.m_pMaskList, false));
    EXPECT_FALSE(GlobalApp::IsMaskedExtension(u"PHOTO.JPG", app.m_pMaskList, true));
    EXPECT_TRUE(GlobalApp::IsMaskedExtension(u"photo.png", app.m_pMaskList, true));
    FreeMaskList(app);
    EXPECT_FALSE(app.m_pMaskList);
    EXPECT_TRUE(GlobalApp::IsMaskedExtension(u"photo.png", app.m_pMaskList, false));

    // A list still set when the program's state goes is freed with it (the run's leak check sees it).
    GlobalApp ending;
    BuildMaskList(ending, {QStringLiteral("*.jpg"), QStringLiteral("*.png")});
}

} // namespace
