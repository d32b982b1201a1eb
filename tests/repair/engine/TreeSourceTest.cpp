/*
 * Checks FileSha256 on files of known content against fixed sums. A missing file must give an
 * empty result, which sets it apart from an empty file, whose sum is 64 hex digits.
 */
#include "repair/engine/TreeSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The sums are sha256sum's of the same bytes.
TEST(TreeSource, AFileSumIsTheSha256OfItsBytesInHex)
{
    QByteArray pattern(200000, '\0');   // more than one read of the file, the last one short
    // The period of 251 shares no factor with a power-of-two buffer size, so chunks read twice or
    // out of order change the sum: byte 65536 is 25, not 0.
    for (int i = 0; i < pattern.size(); ++i)
        pattern[i] = char(i % 251);
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray sum;
    } cases[] = {
        {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"pattern", pattern, "e24bc62381f1224fbbb74688663f8f9743b9680b193edd666835e97b06e730eb"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        f.close();
        EXPECT_EQ(FileSha256(path), c.sum) << c.name;
    }
    EXPECT_TRUE(FileSha256(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

} // namespace
