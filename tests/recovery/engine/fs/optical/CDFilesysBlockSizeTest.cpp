#include "OpticalTestDisc.h"
#include "TestSupport.h"

#include "platform/OpticalDevice.h"
#include "recovery/engine/fs/optical/CDFilesys.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A drive that does not tell its block size; it hands out the image's
// 2,048-byte sectors as they are.
class UntoldBlockSize : public OpticalDevice
{
public:
    explicit UntoldBlockSize(std::unique_ptr<OpticalDevice> inner) : m_inner(std::move(inner)) {}
    int Command(const quint8* cdb, int cdbLength, quint8* reply, quint32 length) override
    {
        return m_inner->Command(cdb, cdbLength, reply, length);
    }
    quint32 BlockSize() override { return 0; }
    qint64 ReadAt(quint64 offset, void* buffer, quint64 length) override
    {
        return m_inner->ReadAt(offset, buffer, length);
    }

private:
    std::unique_ptr<OpticalDevice> m_inner;
};

} // namespace

// Mode 1 sectors of a CD land where they lie in the image whether the run is
// read in one go (up to 50 sectors) or sector by sector (more than 50).
TEST(CDFilesysBlockSize, UntoldBlockSizeReadsModeOneSectorsWhereTheyLie)
{
    const QString image = FixturePath(QStringLiteral("optical/plain.iso"));
    const QByteArray bytes = ExistingFileContents(image);
    constexpr quint32 kFirst = 16;   // the primary volume descriptor
    ASSERT_GE(bytes.size(), qint64(kFirst + 51) * 2048);
    ASSERT_EQ(bytes.mid(kFirst * 2048, 6), QByteArray("\x01" "CD001"));

    SelectedTestDrive test;
    test.drive->disc.bMediaClass = 1;
    std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(image);
    ASSERT_TRUE(device);
    CDFilesys fs;
    fs.SetDevice(std::make_unique<UntoldBlockSize>(std::move(device)));
    for (const quint32 count : {1u, 50u, 51u}) {
        SCOPED_TRACE(count);
        std::vector<quint8> buffer(count * 2048, 0xEE);
        ASSERT_TRUE(fs.ReadDiscSectors(kFirst, count, buffer.data(), 1, 1));
        EXPECT_EQ(fs.PayloadLength(), count * 2048);
        EXPECT_EQ(std::memcmp(buffer.data(), bytes.constData() + kFirst * 2048, count * 2048), 0);
    }
}
