#include "repair/engine/JournalingQuery.h"

#include <gtest/gtest.h>

// The line that names the file system follows the system's version: only 10.4
// to 10.6 call it "File System:".
TEST(JournalingQuery, TheSystemVersionChoosesTheFileSystemLine)
{
    const struct {
        const char* swVers;
        const char* version;
        const char* key;
    } cases[] = {
        {"ProductName:\tMac OS X\nProductVersion:\t10.10.5\nBuildVersion:\t14F27\n", "10.10.5", "File System Personality:"},
        {"ProductName:\tMac OS X\nProductVersion:\t10.6.8\nBuildVersion:\t10K549\n", "10.6.8", "File System:"},
        {"ProductVersion:\t10.4.11\n", "10.4.11", "File System:"},
        {"ProductVersion:\t10.7\n", "10.7", "File System Personality:"},
        {"ProductVersion 10.6.8\nBuildVersion:\t10K549\n", "", "File System Personality:"},
        {"ProductVersion:\n", "", "File System Personality:"},
        {"", "", "File System Personality:"},
        {"ProductName:\tDebian GNU/Linux\nProductVersion:\t12\n", "12", "File System Personality:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swVers);
        const QString version = ProductVersionOf(c.swVers);
        EXPECT_EQ(version, QLatin1String(c.version));
        EXPECT_EQ(JournalingKey(version), QLatin1String(c.key));
    }
}

TEST(JournalingQuery, TheFirstFileSystemLineWithAValueDecides)
{
    const QString personality = QStringLiteral("File System Personality:");
    const struct {
        const char* name;
        QStringList report;
        QString key;
        Journaling expected;
    } cases[] = {
        {"journaled", {"   Volume Name:              Macintosh HD", "   File System Personality:  Journaled HFS+"},
         personality, Journaling::Journaled},
        {"any case", {"   File System Personality:  JOURNALED HFS+"}, personality, Journaling::Journaled},
        {"plain HFS+", {"   File System Personality:  HFS+"}, personality, Journaling::NotJournaled},
        {"FAT", {"   File System Personality:  MS-DOS FAT32"}, personality, Journaling::NotJournaled},
        {"no value", {"   File System Personality:"}, personality, Journaling::NotJournaled},
        {"first line decides", {"   File System Personality:  HFS+", "   File System Personality:  Journaled HFS+"},
         personality, Journaling::NotJournaled},
        {"other key not read", {"   File System:  Journaled HFS+"}, personality, Journaling::Unknown},
        {"old key", {"   File System Personality:  HFS+", "   File System:  Journaled HFS+"},
         QStringLiteral("File System:"), Journaling::Journaled},
        {"empty report", {}, personality, Journaling::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JournalingOf(c.report, c.key), c.expected);
    }
}
