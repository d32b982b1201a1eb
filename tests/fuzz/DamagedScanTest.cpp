// The hand-damaged volumes of make-damaged.sh, each scanned to the end: the
// quick scan, turning deep where it finds nothing, then a deep scan. A scan
// still running after the limit has hung; the watchdog stops it and the test
// fails. Reads that give nothing happen only past the end of an image: a scan
// that keeps reading there (a run or count from the damage) makes more of them
// than the image has sectors.
#include "ImageScan.h"
#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

constexpr int kLimitSeconds = 120;

struct Damaged {
    const char* image;
    ScanFamily family;
};

const Damaged kDamaged[] = {
    {"fat16-truncated.img", ScanFamily::Fat},
    {"fat16-zero-boot.img", ScanFamily::Fat},
    {"fat16-chain-loop.img", ScanFamily::Fat},
    {"fat16-self-parent.img", ScanFamily::Fat},
    {"fat16-huge-counts.img", ScanFamily::Fat},
    {"exfat-truncated.img", ScanFamily::ExFat},
    {"exfat-zero-boot.img", ScanFamily::ExFat},
    {"exfat-chain-loop.img", ScanFamily::ExFat},
    {"exfat-huge-counts.img", ScanFamily::ExFat},
    {"ntfs-truncated.img", ScanFamily::Ntfs},
    {"ntfs-zero-boot.img", ScanFamily::Ntfs},
    {"ntfs-huge-counts.img", ScanFamily::Ntfs},
    {"ntfs-record-loop.img", ScanFamily::Ntfs},
    {"hfs-truncated.img", ScanFamily::HfsClassic},
    {"hfs-zero-mdb.img", ScanFamily::HfsClassic},
    {"hfs-huge-counts.img", ScanFamily::HfsClassic},
    {"hfsplus-truncated.img", ScanFamily::Hfs},
    {"hfsplus-zero-header.img", ScanFamily::Hfs},
    {"hfsplus-leaf-loop.img", ScanFamily::Hfs},
    {"hfsplus-huge-counts.img", ScanFamily::Hfs},
    {"hfsplus-root-loop.img", ScanFamily::Hfs},
    {"hfsplus-catalog-past-end.img", ScanFamily::Hfs},
};

void PrintTo(const Damaged& d, std::ostream* os)
{
    *os << d.image;
}

class DamagedScan : public ::testing::TestWithParam<Damaged>
{
};

TEST_P(DamagedScan, QuickAndDeepScansReachTheEnd)
{
    const QString path = FixturePath(QStringLiteral("damaged/") + QLatin1String(GetParam().image));
    ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(path) << " missing: run tests/fixtures/make-damaged.sh";
    ImageScanRequest r;
    r.family = GetParam().family;
    r.path = path;
    r.sectors = quint64(QFileInfo(path).size()) / 512;
    r.quickOnly = false;
    r.watchdogSeconds = kLimitSeconds;
    for (const bool deep : {false, true}) {
        r.deep = deep;
        const ScanRun run = ScanImage(r);
        EXPECT_TRUE(run.finished) << (deep ? "the deep scan hung" : "the quick scan hung");
        EXPECT_LE(run.failedReads, r.sectors) << (deep ? "deep scan" : "quick scan");
    }
}

INSTANTIATE_TEST_SUITE_P(Images, DamagedScan, ::testing::ValuesIn(kDamaged),
                         [](const ::testing::TestParamInfo<Damaged>& info) {
                             std::string name = info.param.image;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
