#include "RecordingTools.h"
#include "common/VolumeUnlock.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kUnlocked = "Started CoreStorage operation\nLogical Volume successfully unlocked\n";
const QByteArray kAttached = "Logical Volume successfully attached as disk3\n";
const QByteArray kAgain = "Logical Volume successfully unlocked\n";

} // namespace

TEST(VolumeUnlock, OutcomeByHitsAndExitStatus)
{
    const struct {
        const char* name;
        QByteArray output;
        int status;
        UnlockOutcome outcome;
    } cases[] = {
        {"unlocked and attached", kUnlocked + kAttached + "Finished CoreStorage operation\n", 0, UnlockOutcome::Unlocked},
        {"the unlocked line twice", kAgain + kAgain, 0, UnlockOutcome::Unlocked},
        {"one line holding both counts once", "Logical Volume successfully unlocked; Logical Volume successfully "
                                              "attached as disk3\n", 0, UnlockOutcome::Failed},
        {"only unlocked", kUnlocked, 0, UnlockOutcome::Failed},
        {"only attached", kAttached, 0, UnlockOutcome::Failed},
        {"three hits", kUnlocked + kAttached + kAgain, 0, UnlockOutcome::Failed},
        {"a refusal", "Error: -69749: Unable to unlock the Core Storage volume\n", 0, UnlockOutcome::Failed},
        {"nothing printed", "", 0, UnlockOutcome::AlreadyUnlocked},
        {"nothing printed but a failing status", "", 1, UnlockOutcome::Failed},
        {"both lines but a failing status", kUnlocked + kAttached, 1, UnlockOutcome::Failed},
    };
    for (const auto& c : cases) {
        FakeUnlockTool tool(c.output, c.status);
        QByteArray passphrase = "correct horse";
        EXPECT_EQ(ReadUnlockResult(RunUnlockTool(QStringLiteral("5A1D3E7C-0000-4000-8000-00000000AB12"), passphrase)),
                  c.outcome) << c.name;
    }
}

TEST(VolumeUnlock, PassphraseGoesOnStandardInputOnlyAndIsWiped)
{
    FakeUnlockTool tool(kUnlocked + kAttached, 0);
    const QByteArray secret = "s3cret passphrase";
    QByteArray passphrase = secret;
    const ToolResult result = RunUnlockTool(QStringLiteral("5A1D3E7C-0000-4000-8000-00000000AB12"), passphrase);
    EXPECT_EQ(ReadUnlockResult(result), UnlockOutcome::Unlocked);
    const QByteArray args = tool.Arguments();
    EXPECT_EQ(args, "corestorage\nunlockVolume\n5A1D3E7C-0000-4000-8000-00000000AB12\n-stdinpassphrase\n");
    EXPECT_FALSE(args.contains(secret));
    EXPECT_EQ(tool.Input(), secret);
    EXPECT_EQ(passphrase, QByteArray(secret.size(), '\0'));
}

TEST(VolumeUnlock, WithoutAFakeNothingIsUnlocked)
{
    TempDir empty;
    qputenv("SALVORA_TOOLS_DIR", empty.path().toUtf8());
    QByteArray passphrase = "pass";
    const ToolResult result = RunUnlockTool(QStringLiteral("5A1D3E7C-0000-4000-8000-00000000AB12"), passphrase);
    qunsetenv("SALVORA_TOOLS_DIR");
    // Either no tool is found or the stand-in refuses: Linux has no CoreStorage.
    EXPECT_EQ(ReadUnlockResult(result), UnlockOutcome::Failed);
}
