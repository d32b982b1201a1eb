#include "GuiTestHost.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/GlobalAppHost.h"

#include <gtest/gtest.h>

namespace {

// Tests delete results windows without going back from them, which would
// leave hot-plug reloads held back for the tests after them: the hold a test
// leaves goes with it.
class ResultsHoldKeeper : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { m_saved = App().bScanWindowBusy; }
    void OnTestEnd(const ::testing::TestInfo&) override { App().bScanWindowBusy = m_saved; }

    quint8 m_saved = 0;
};

} // namespace

// The recovery window tests see the program as it runs: through GlobalApp.
void InstallTestHost()
{
    UseGlobalAppHost();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResultsHoldKeeper);
}
