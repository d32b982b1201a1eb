// Each fuzz target replays its seeds and a fixed set of their mutants, so a
// regression in any parser shows in every build, without clang.
#include "FuzzInputs.h"
#include "FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

// Mutants per target, shared among its seeds: between 2 and 12 of each seed.
constexpr int kMutantBudget = 48;

std::vector<std::string> TargetNames()
{
    std::vector<std::string> names;
    for (const FuzzTarget& t : FuzzTargets())
        names.push_back(t.name);
    return names;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string>
{
};

TEST_P(FuzzCorpus, SeedsAndTheirMutantsRunThrough)
{
    const FuzzTarget* target = FindFuzzTarget(GetParam().c_str());
    ASSERT_NE(target, nullptr);
    const QList<FuzzSeed> seeds = SeedsOf(QString::fromStdString(GetParam()));
    ASSERT_FALSE(seeds.isEmpty()) << "no seeds listed for " << GetParam();
    const int perSeed = qBound(2, kMutantBudget / int(seeds.size()), 12);
    quint32 salt = 0;
    for (const FuzzSeed& seed : seeds) {
        ASSERT_FALSE(seed.bytes.isEmpty()) << "seed missing or short: " << qPrintable(seed.from);
        SCOPED_TRACE(qPrintable(seed.from));
        target->run(reinterpret_cast<const uint8_t*>(seed.bytes.constData()), size_t(seed.bytes.size()));
        for (const QByteArray& m : Mutants(seed.bytes, ++salt, perSeed))
            target->run(reinterpret_cast<const uint8_t*>(m.constData()), size_t(m.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(TargetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
