// Replays the WAV fuzz target's seed corpus and fixed-seed mutations of it,
// so CI covers the target without a fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// libFuzzer's entry point, declared by hand because no header provides it; the fuzz target linked
// into this test defines it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace Quorvane::BankPcmTests
{
namespace
{

std::vector<std::string> Seeds()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUORVANE_TEST_DIR) + "/corpus/ComboOrganWav"))
        files.push_back(entry.path());
    // A directory is listed in no set order, so sorting fixes which seed an index picks and keeps
    // the mutations below the same on every machine.
    std::sort(files.begin(), files.end());
    std::vector<std::string> seeds;
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

int Feed(const std::string& bytes)
{
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    return LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

TEST(ComboOrganWavFuzz, ReplaysTheSeedCorpus)
{
    const std::vector<std::string> seeds = Seeds();
    ASSERT_GE(seeds.size(), 5u);
    for (const std::string& seed : seeds)
        EXPECT_EQ(Feed(seed), 0);
    // Covers the zero-length input apart from the corpus.
    EXPECT_EQ(Feed(""), 0);
}

TEST(ComboOrganWavFuzz, ReplaysMutationsOfTheSeeds)
{
    const std::vector<std::string> seeds = Seeds();
    ASSERT_FALSE(seeds.empty());
    // Any fixed start but zero will do: the shifts and xors below would turn zero into zero for
    // ever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 600; ++round)
    {
        std::string bytes = seeds[next() % seeds.size()];
        // One to four edits, fewer when a cut leaves nothing to edit.
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const std::size_t at = next() % bytes.size();
            switch (next() % 4)
            {
            case 0:
                bytes[at] = static_cast<char>(next());
                break;
            case 1:
                // Cuts the tail off; a cut at 0 empties the input and ends the edits.
                bytes.resize(at);
                break;
            case 2:
                // Splices in up to 63 bytes from the front of a seed, often another file's header
                // in the middle of this one.
                bytes.insert(at, seeds[next() % seeds.size()].substr(0, next() % 64));
                break;
            default:
                // A length or count byte pushed high.
                bytes[at] = static_cast<char>(bytes[at] | 0x80);
                break;
            }
        }
        ASSERT_EQ(Feed(bytes), 0);
    }
}

} // namespace
} // namespace Quorvane::BankPcmTests
