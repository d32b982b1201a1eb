/*
 * Covers the version logic step by step without a network: the file's text becomes one line, the
 * line becomes four numbers, and the numbers decide what kind of update to offer. The tables hold
 * the rules for odd input, such as missing parts, text that is no version and an empty store.
 */
#include "recovery/engine/app/RecoveryProduct.h"
#include "update/UpdateProduct.h"
#include "update/UpdateVersion.h"

#include <gtest/gtest.h>

// Only the text before the first line feed counts. The carriage return of a "\r\n" ending goes
// with the trimmed blanks, and an empty file gives an empty line.
TEST(UpdateVersion, FirstLineOfTheVersionFileTrimmed)
{
    EXPECT_EQ(ReadVersionLine("  13.1.0.0 \t\r\nnotes\n14.0.0.0\n"), QStringLiteral("13.1.0.0"));
    EXPECT_EQ(ReadVersionLine("  3.1.0.0 \r\n4.0.0.0\n"), QStringLiteral("3.1.0.0"));
    EXPECT_EQ(ReadVersionLine(""), QString());
}

TEST(UpdateVersion, PartsOfBothLineLayouts)
{
    // AB.C.D.E: characters 0-1, 3, 5 and 7; A.B.C.D: characters 0, 2, 4 and 6.
    const struct {
        const char* line;
        std::array<int, 4> parts;
        // Validity hangs on the first part. "3.x.1" is valid and reads as 3, 0, 1, 0, since a part
        // that is no number and a missing part both count as 0, while "x.1.2.3" is invalid
        // although its other parts are read.
        bool valid;
    } cases[] = {
        {"13.1.2.4", {13, 1, 2, 4}, true},
        {"3.1.2.4", {3, 1, 2, 4}, true},
        {"  3.1.0.0  ", {3, 1, 0, 0}, true},
        {"3.x.1", {3, 0, 1, 0}, true},
        {"x.1.2.3", {0, 1, 2, 3}, false},
    };
    for (const auto& c : cases) {
        const VersionNumber v = ParseVersionLine(QString::fromLatin1(c.line));
        EXPECT_EQ(v.parts, c.parts) << c.line;
        EXPECT_EQ(v.valid, c.valid) << c.line;
    }
}

TEST(UpdateVersion, DecisionTable)
{
    // Own versions: recovery 13.0.0.0, repair 3.0.0.0. The store's "VNo" records an
    // update installed over this copy.
    const UpdateProduct& recovery = RecoveryProduct();
    const UpdateProduct& repair = RepairProduct();
    const struct {
        const UpdateProduct& product;
        const char* server;
        // An empty or unreadable stored version does not block an offer: the comparison then rests
        // on the own version, as in the row with "not a version".
        const char* stored;
        UpdateKind expected;
    } cases[] = {
        {recovery, "13.0.0.0", "13.0.0.0", UpdateKind::None},
        {recovery, "13.0.1.0", "13.0.0.0", UpdateKind::Minor},
        {recovery, "13.0.0.1", "", UpdateKind::Minor},
        {recovery, "14.0.0.0", "13.0.0.0", UpdateKind::Major},
        {recovery, "12.9.9.9", "13.0.0.0", UpdateKind::None},
        {recovery, "13.1.0.0", "13.1.0.0", UpdateKind::None},  // installed, program not yet restarted
        {recovery, "13.1.0.0", "", UpdateKind::Minor},
        {recovery, "13.10.0.0", "13.9.0.0", UpdateKind::Minor}, // numbers, not characters
        {recovery, "3.0.0.0", "", UpdateKind::None},           // a substring of the own version is older
        {recovery, "13", "", UpdateKind::None},                // missing parts count as 0
        {recovery, "<html>", "", UpdateKind::None},
        {recovery, "", "", UpdateKind::None},
        {recovery, "114.0.0.0", "not a version", UpdateKind::Major},
        {repair, "3.0.0.0", "3.0.0.0", UpdateKind::None},
        {repair, "3.1.0.0", "3.0.0.0", UpdateKind::Minor},
        {repair, "3.0.0.1", "", UpdateKind::Minor},
        {repair, "4.0.0.0", "", UpdateKind::Major},
        {repair, "2.9.9.9", "3.0.0.0", UpdateKind::None}, // older, though later parts are larger
        {repair, "3.1.0.0", "3.1.0.0", UpdateKind::None},
        {repair, "3.10.0.0", "", UpdateKind::Minor},
        {repair, "13.0.0.0", "3.0.0.0", UpdateKind::Major}, // holds the stored version as a substring
        {repair, "0.3.0.0", "", UpdateKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideUpdate(QString::fromLatin1(c.server), c.product.ownVersion, QString::fromLatin1(c.stored)),
                  c.expected)
            << c.product.name.toStdString() << ": " << c.server << " against stored " << c.stored;
}
