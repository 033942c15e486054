#include "KeltrixProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace Quorvane::Testing
{
namespace
{
namespace fs = std::filesystem;

std::string Sqlite(const std::string& database, const std::string& command)
{
    const std::string line = "sqlite3 '" + database + "' \"" + command + "\" 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    std::string out;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    ::pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::set<std::string> DataFolders(const std::string& internal)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(internal + "/Database/Data"))
        if (entry.is_directory())
            names.insert(entry.path().filename().string());
    return names;
}

TEST(KeltrixSoundLibrary, TheStoreIsMadeUnderTheInternalRootAndKeptAcrossRuns)
{
    RunFolder folder;
    const std::string internal = folder.DataRoot() + "/Internal";
    const std::string database = internal + "/Database/quorvane.db";
    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE(run);
        KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"});
        ASSERT_TRUE(keltrix.Started());
        ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();
        keltrix.Interrupt();
        EXPECT_EQ(keltrix.Wait(), 0) << keltrix.Err();

        const std::set<std::string> names = DataFolders(internal);
        EXPECT_EQ(names.size(), 256u);
        EXPECT_EQ(*names.begin(), "00");
        EXPECT_EQ(*names.rbegin(), "FF");
        EXPECT_TRUE(fs::is_regular_file(internal + "/Database/quorvane.soundlists"));
        EXPECT_FALSE(fs::exists(internal + "/Database/quorvane.soundlists.bak"));
        if (run == 1)
        {
            EXPECT_EQ(Sqlite(database, "SELECT COUNT(*) FROM SoundDatabase"), "0");
            Sqlite(database, "INSERT INTO SoundDatabase(Name, DataType, Color) VALUES('Kept', 4, -1)");
        }
        else
        {
            EXPECT_EQ(Sqlite(database, "SELECT Name, Color FROM SoundDatabase"), "Kept|4294967295");
        }
    }
}

} // namespace
} // namespace Quorvane::Testing
