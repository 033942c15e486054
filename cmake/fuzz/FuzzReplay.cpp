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
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Compiled once for every target; each target's own names come from a
// small source generated beside it.
namespace QuorvaneFuzzReplay
{
extern const char kName[];
extern const char kCorpus[];
extern const int kMutations;
} // namespace QuorvaneFuzzReplay

namespace
{

// Names of the seed files, sorted.
std::vector<std::string> SeedFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(QuorvaneFuzzReplay::kCorpus, error))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadSeed(const std::string& name)
{
    std::ifstream in(std::filesystem::path(QuorvaneFuzzReplay::kCorpus) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Feed(const std::string& bytes)
{
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    return LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

// One test per seed file, "<Name>Fuzz.Seed/<file>", registered before
// the tests run.
class SeedTest : public testing::Test
{
  public:
    explicit SeedTest(std::string name) : mName(std::move(name)) {}
    void TestBody() override { EXPECT_EQ(Feed(ReadSeed(mName)), 0); }

  private:
    std::string mName;
};

const bool kSeedsRegistered = []
{
    for (const std::string& file : SeedFiles())
    {
        std::string name = "Seed/" + file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/')
                c = '_';
        testing::RegisterTest(QuorvaneFuzzReplay::kName, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [file]() -> testing::Test* { return new SeedTest(file); });
    }
    return true;
}();

void ReplayMutations()
{
    std::vector<std::string> seeds;
    for (const auto& file : SeedFiles())
        seeds.push_back(ReadSeed(file));
    ASSERT_FALSE(seeds.empty()) << "no seed corpus in " << QuorvaneFuzzReplay::kCorpus;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < QuorvaneFuzzReplay::kMutations; ++round)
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

class MutationTest : public testing::Test
{
  public:
    void TestBody() override { ReplayMutations(); }
};

const bool kMutationsRegistered =
    (testing::RegisterTest(QuorvaneFuzzReplay::kName, "ReplaysMutationsOfTheSeeds", nullptr, nullptr,
                           __FILE__, __LINE__, []() -> testing::Test* { return new MutationTest; }),
     true);

} // namespace
