#pragma once

// A reviewed golden file beside a test: the text must match it, or with
// QUORVANE_REGENERATE_GOLDEN=1 is written to it instead (review the diff).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace Quorvane::Testing
{
inline void ExpectMatchesGoldenFile(const std::string& path, const std::string& text)
{
    const char* regenerate = std::getenv("QUORVANE_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1")
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
        ASSERT_TRUE(out.good()) << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path << " is missing: run with QUORVANE_REGENERATE_GOLDEN=1 and review it";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "differs from " << path;
}

// Any QUORVANE_REGENERATE_GOLDEN writes the file instead; false then, true
// when the dump was compared. `what` names the dump ("the blocks").
inline bool MatchesReviewedFile(const std::string& path, const std::string& dump, const char* what)
{
    if (std::getenv("QUORVANE_REGENERATE_GOLDEN") != nullptr)
    {
        std::ofstream(path) << dump;
        return false;
    }
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path << " is missing: run with QUORVANE_REGENERATE_GOLDEN=1";
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(dump, expected.str()) << what << " differ from the reviewed " << path;
    return true;
}
} // namespace Quorvane::Testing
