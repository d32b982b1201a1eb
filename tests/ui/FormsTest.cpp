#include "FormSize.h"
#include "ui_WarningDlg.h"

#include <gtest/gtest.h>

namespace {

// This program's form folder holds its own WarningDlg: the one it builds is that
// one, not the recovery program's form of the same name.
TEST(OwnForms, TheTargetsOwnFormFolderWins)
{
    EXPECT_EQ(BuiltDialogSize<Ui_WarningDlg>(), QSize(491, 191));
}

} // namespace
