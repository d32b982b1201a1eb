#include "FormSize.h"
#include "ui_WarningDlg.h"

#include <gtest/gtest.h>

namespace {

// Another program has a WarningDlg form of another size: the recovery program
// builds its own, 500 x 190.
TEST(OwnForms, TheRecoveryWarningFormKeepsItsSize)
{
    EXPECT_EQ(BuiltDialogSize<Ui_WarningDlg>(), QSize(500, 190));
}

} // namespace
