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
} // namespace Quorvane::Testing
