#include "recovery/update/UpdateVersion.h"

#include <gtest/gtest.h>

TEST(UpdateVersion, FirstLineOfTheVersionFileTrimmed)
{
    EXPECT_EQ(ReadVersionLine("  13.1.0.0 \t\r\nnotes\n14.0.0.0\n"), QStringLiteral("13.1.0.0"));
    EXPECT_EQ(ReadVersionLine(""), QString());
}

TEST(UpdateVersion, DecisionTable)
{
    // Own version 13.0.0.0; the store's "VNo" records an update installed over this copy.
    const struct {
        const char* server;
        const char* stored;
        UpdateKind expected;
    } cases[] = {
        {"13.0.0.0", "13.0.0.0", UpdateKind::None},
        {"13.0.1.0", "13.0.0.0", UpdateKind::Minor},
        {"13.0.0.1", "", UpdateKind::Minor},
        {"14.0.0.0", "13.0.0.0", UpdateKind::Major},
        {"12.9.9.9", "13.0.0.0", UpdateKind::None},
        {"13.1.0.0", "13.1.0.0", UpdateKind::None},  // installed, program not yet restarted
        {"13.1.0.0", "", UpdateKind::Minor},
        {"13.10.0.0", "13.9.0.0", UpdateKind::Minor}, // numbers, not characters
        {"3.0.0.0", "", UpdateKind::None},           // a substring of the own version is older
        {"13", "", UpdateKind::None},                // missing parts count as 0
        {"<html>", "", UpdateKind::None},
        {"", "", UpdateKind::None},
        {"114.0.0.0", "not a version", UpdateKind::Major},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideUpdate(QString::fromLatin1(c.server), OwnVersionLine(), QString::fromLatin1(c.stored)), c.expected)
            << c.server << " against stored " << c.stored;
}
