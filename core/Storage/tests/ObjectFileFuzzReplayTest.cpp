/*
 * Runs the fuzz target's entry point over stored inputs as ordinary tests. Both tests take the
 * same seeds, the files of the corpus folder plus one collection built in memory, and pass them on
 * as they are or after some edits. Nothing is asserted about the result, so bad handling shows as
 * a crash or abort inside the target.
 */
#include "CollectionFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace Quorvane::StorageTests
{
namespace
{

void FeedFuzzTarget(const std::string& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    const std::filesystem::path corpus = std::filesystem::path(QUORVANE_TEST_DIR) / "corpus";
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        seeds.push_back(ReadAll(entry.path().string()));
    seeds.push_back(CollectionBytes(6));
    return seeds;
}

TEST(ObjectFileFuzz, ReplaysTheSeedCorpus)
{
    const std::vector<std::string> seeds = Seeds();
    // The built collection is one seed, so at least three must come from the folder; an empty
    // corpus fails here instead of passing unnoticed.
    ASSERT_GE(seeds.size(), 4u);
    for (const std::string& seed : seeds)
        FeedFuzzTarget(seed);
}

// Fixed-seed mutations (byte changes, cuts, splices, grown lengths) of the
// seeds, so CI covers more than the seeds without a fuzzer.
TEST(ObjectFileFuzz, ReplaysMutationsOfTheSeeds)
{
    const std::vector<std::string> seeds = Seeds();
    // The start value must not be zero, since shifts and xors of zero only give zero again.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 1500; ++round)
    {
        std::string bytes = seeds[next() % seeds.size()];
        const int edits = 1 + static_cast<int>(next() % 4);
        // A cut at position 0 empties the string, and the next edit would then take a remainder by
        // zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const std::size_t at = next() % bytes.size();
            switch (next() % 4)
            {
            case 0:
                bytes[at] = static_cast<char>(next());
                break;
            case 1:
                bytes.resize(at);
                break;
            case 2:
                bytes.insert(at, seeds[next() % seeds.size()].substr(0, next() % 64));
                break;
            default:
                // A length or count byte pushed high.
                bytes[at] = static_cast<char>(bytes[at] | 0x80);
                break;
            }
        }
        FeedFuzzTarget(bytes);
    }
}

} // namespace
} // namespace Quorvane::StorageTests
