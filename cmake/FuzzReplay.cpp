// Replays a fuzz target's seed corpus as ordinary tests: each seed file is
// one test, and fixed-seed mutations of the seeds (byte changes, cuts,
// splices, lengths pushed high) reach past them without a fuzzer. A test
// fails by crashing or by a sanitizer report; the target checks its own
// invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{

// Names of the seed files, sorted.
std::vector<std::string> SeedFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(QUORVANE_FUZZ_CORPUS, error))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadSeed(const std::string& name)
{
    std::ifstream in(std::filesystem::path(QUORVANE_FUZZ_CORPUS) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Feed(const std::string& bytes)
{
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    return LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

class FuzzReplay : public testing::TestWithParam<std::string>
{
};

TEST_P(FuzzReplay, Seed)
{
    EXPECT_EQ(Feed(ReadSeed(GetParam())), 0);
}

std::string SeedTestName(const testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

#define QUORVANE_FUZZ_INSTANTIATE(prefix)                                                                    \
    INSTANTIATE_TEST_SUITE_P(prefix, FuzzReplay, testing::ValuesIn(SeedFiles()), SeedTestName)
QUORVANE_FUZZ_INSTANTIATE(QUORVANE_FUZZ_NAME);

void ReplayMutations()
{
    std::vector<std::string> seeds;
    for (const auto& file : SeedFiles())
        seeds.push_back(ReadSeed(file));
    ASSERT_FALSE(seeds.empty()) << "no seed corpus in " << QUORVANE_FUZZ_CORPUS;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < QUORVANE_FUZZ_MUTATIONS; ++round)
    {
        std::string bytes = seeds[next() % seeds.size()];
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
        ASSERT_EQ(Feed(bytes), 0) << "mutation round " << round;
    }
}

#define QUORVANE_FUZZ_MUTATION_TEST(prefix) TEST(prefix, ReplaysMutationsOfTheSeeds)
QUORVANE_FUZZ_MUTATION_TEST(QUORVANE_FUZZ_NAME)
{
    ReplayMutations();
}

} // namespace
