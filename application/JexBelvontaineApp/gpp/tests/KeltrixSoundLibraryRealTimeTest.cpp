/*
 * Runs keltrix to completion several times in one folder and then inspects the sound store it
 * leaves on disk. Each run is interrupted once start-up is complete and waited for before the
 * database is opened through the sqlite3 command line tool, so the tool works on a store that
 * keltrix has let go. What a test puts in place between runs, a row or a boot command line, is
 * what the next run has to keep or act on.
 */
#include "KeltrixProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "Bank/Program.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"

namespace Quorvane::Testing
{
namespace
{
namespace fs = std::filesystem;

// The shell sees the command in double quotes, so SQL may hold single quotes but no double ones.
// Error text comes back with the output and so shows up in a failed comparison.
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
    // The tool ends its output with a newline; without it a single value compares directly, such
    // as "0". Newlines between rows stay.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The set is sorted, so its first and last elements are the lowest and highest folder names.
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
        // One folder for each value of a byte, named by two upper-case hex digits: 256 names from
        // 00 to FF.
        EXPECT_EQ(names.size(), 256u);
        EXPECT_EQ(*names.begin(), "00");
        EXPECT_EQ(*names.rbegin(), "FF");
        EXPECT_TRUE(fs::is_regular_file(internal + "/Database/quorvane.soundlists"));
        EXPECT_FALSE(fs::exists(internal + "/Database/quorvane.soundlists.bak"));
        if (run == 1)
        {
            EXPECT_EQ(Sqlite(database, "SELECT COUNT(*) FROM SoundDatabase"), "0");
            // The row is added between the runs. Its colour goes in as -1 and must read back after
            // the second run as 4294967295, the same 32 bits taken as unsigned.
            Sqlite(database, "INSERT INTO SoundDatabase(Name, DataType, Color) VALUES('Kept', 4, -1)");
        }
        else
        {
            EXPECT_EQ(Sqlite(database, "SELECT Name, Color FROM SoundDatabase"), "Kept|4294967295");
        }
    }
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed write thus
// ends only this helper, and the calling test goes on.
void WriteAutoImportProgram(const std::string& path, char uuidByte, const std::string& name)
{
    TavuProtocolMessage::Program program;
    program.set_name(name);
    TavuProtocolMessage::ObjectInfo info;
    // Sixteen equal bytes make the uuid; a different letter for each file keeps the two programs
    // distinct.
    info.set_uuid(std::string(16, uuidByte));
    info.set_name(name);
    ASSERT_TRUE(StorableObjectBase::WriteToFileStatic(path, program, "Program", 2, &info, true));
}

TEST(KeltrixSoundLibrary, TheInternalAutoImportRunsAtEveryStartTheExternalOnesInTheirBootMode)
{
    RunFolder folder;
    const std::string internal = folder.DataRoot() + "/Internal";
    const std::string database = internal + "/Database/quorvane.db";
    WriteAutoImportProgram(internal + "/AutoImport/inside.program", 'a', "Inside");
    WriteAutoImportProgram(folder.DataRoot() + "/External/Stick/AutoImport/outside.program", 'b', "Outside");
    // The second pass goes on with the folder and database of the first; only the boot command
    // line changes.
    for (const std::string cmdline : {"console=ttyS0 quiet", "console=ttyS0 auto-import"})
    {
        SCOPED_TRACE(cmdline);
        fs::create_directories(folder.PlatformRoot() + "/proc");
        // Written before the start, since keltrix looks up its boot mode under the platform root
        // given to it.
        std::ofstream(folder.PlatformRoot() + "/proc/cmdline") << cmdline << "\n";
        KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"});
        ASSERT_TRUE(keltrix.Started());
        ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();
        keltrix.Interrupt();
        EXPECT_EQ(keltrix.Wait(), 0) << keltrix.Err();
        // The internal folder is used up by the import, while the external file stays in place in
        // both passes.
        EXPECT_FALSE(fs::exists(internal + "/AutoImport"));
        EXPECT_TRUE(fs::exists(folder.DataRoot() + "/External/Stick/AutoImport/outside.program"));
        const bool external = cmdline.find("auto-import") != std::string::npos;
        // The first pass gives only Inside. The second adds Outside, and Inside still appears
        // once, as its source folder is gone by then.
        EXPECT_EQ(Sqlite(database, "SELECT Name FROM SoundDatabase ORDER BY Name"),
                  external ? "Inside\nOutside" : "Inside");
    }
}

} // namespace
} // namespace Quorvane::Testing
