#include "../common/PartitionTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "platform/ToolRunner.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A volume that xorriso made, cut out of its image by the Apple partition
// map's first HFS entry; empty when the tools failed.
QByteArray XorrisoVolume(const TempDir& dir)
{
    QDir().mkpath(dir.file(QStringLiteral("tree")));
    WriteBytes(dir.file(QStringLiteral("tree/a.txt")), "a\n");
    bool ok = false;
    const QString iso = dir.file(QStringLiteral("v.iso"));
    RunHost(QStringLiteral("xorriso"), {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"),
                                        QStringLiteral("-hfsplus"), QStringLiteral("-o"), iso,
                                        dir.file(QStringLiteral("tree"))},
            &ok);
    const QString mmls = HostToolOutput(QStringLiteral("mmls"), {iso});
    // The captures are the start and the length in sectors; the number between them, the end, is
    // skipped. A row with 64, 163 and 100 gives 100 * 512 = 51200 bytes from offset 64 * 512 =
    // 32768.
    const auto m = QRegularExpression(QStringLiteral(R"((\d+)\s+\d+\s+(\d+)\s+Apple_HFS)")).match(mmls);
    if (!ok || !m.hasMatch())
        return QByteArray();
    return FileContents(iso).mid(m.captured(1).toInt() * 512, m.captured(2).toInt() * 512);
}

// The volume header begins 1024 bytes into the volume, and its attributes are a big-endian 32-bit
// field after the 2-byte signature and 2-byte version. The volume is taken by value, so the
// caller's copy stays as it was and can serve the next case.
QByteArray WithAttributes(QByteArray volume, quint32 attributes)
{
    QByteArray field(4, '\0');
    qToBigEndian(attributes, field.data());
    volume.replace(1024 + 4, 4, field);
    return volume;
}

} // namespace

TEST(HfsStandIns, TheQuickCheckAnswersFromTheHeaderFlags)
{
    TempDir dir;
    const QByteArray volume = XorrisoVolume(dir);
    ASSERT_FALSE(volume.isEmpty()) << "xorriso or mmls failed";
    QByteArray zeroed = volume;
    zeroed.replace(1024, 512, QByteArray(512, '\0'));
    QByteArray extended = WithAttributes(volume, 1u << 8);
    // The length is given because the literal holds a NUL. Only signature and version change; the
    // attributes set above stay.
    extended.replace(1024, 4, QByteArray("HX\0\5", 4));
    // Bit 8 marks a clean unmount, bit 13 a journal and bit 11 an inconsistent volume. A journal
    // alone counts as clean even without bit 8, but bit 11 outweighs it.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* line;
        int exitCode;
    } cases[] = {
        {"unmounted cleanly", WithAttributes(volume, 1u << 8), "** QUICKCHECK ONLY; FILESYSTEM CLEAN", 0},
        {"not unmounted cleanly", WithAttributes(volume, 0), "** QUICKCHECK ONLY; FILESYSTEM DIRTY", 3},
        {"journaled", WithAttributes(volume, 1u << 13), "** QUICKCHECK ONLY; FILESYSTEM CLEAN", 0},
        {"journaled and inconsistent", WithAttributes(volume, (1u << 13) | (1u << 11)),
         "** QUICKCHECK ONLY; FILESYSTEM DIRTY", 3},
        {"HX", extended, "** QUICKCHECK ONLY; FILESYSTEM CLEAN", 0},
        {"no header", zeroed, "** QUICKCHECK ONLY; NO HFS SIGNATURE FOUND", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString image = dir.file(QStringLiteral("volume.img"));
        WriteBytes(image, c.bytes);
        const ToolResult r = RunTool(QStringLiteral("fsck_hfs"), {QStringLiteral("-q"), image});
        EXPECT_TRUE(r.started) << "fsck_hfs has no stand-in in libexec/salvora";
        EXPECT_EQ(r.out, QByteArray(c.line) + '\n');
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
    // Any other mode must fail with a message, so that a repair that never ran is not taken for a
    // success.
    const ToolResult other = RunTool(QStringLiteral("fsck_hfs"), {QStringLiteral("-fy"), dir.file("volume.img")});
    EXPECT_NE(other.exitCode, 0);
    EXPECT_TRUE(other.error.contains(QLatin1String("not available"))) << other.error.toStdString();
}

TEST(HfsStandIns, VolumeInformationNamesAJournaledVolume)
{
    TempDir dir;
    const QByteArray volume = XorrisoVolume(dir);
    ASSERT_FALSE(volume.isEmpty()) << "xorriso or mmls failed";
    for (const bool journaled : {false, true}) {
        SCOPED_TRACE(journaled);
        const QString image = dir.file(QStringLiteral("volume.img"));
        WriteBytes(image, WithAttributes(volume, journaled ? (1u << 13) : (1u << 8)));
        // Declared before the loop, so it is destroyed after it and covers the loop's whole life.
        LoopDeviceLock hold;
        AttachedLoop loop(image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        const QString bsdName = BsdNameOfNode(loop.node());
        ASSERT_FALSE(bsdName.isEmpty());
        const ToolResult info = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), bsdName});
        const QString personality = journaled ? QStringLiteral("Journaled HFS+") : QStringLiteral("HFS+");
        // The name must follow the spaces directly, so "Journaled HFS+" cannot pass for "HFS+". It
        // is escaped because a bare plus would be a quantifier.
        EXPECT_TRUE(QString::fromUtf8(info.out).contains(
            QRegularExpression(QStringLiteral("File System Personality: +") + QRegularExpression::escape(personality) + "\n")))
            << info.out.toStdString();
    }
}
