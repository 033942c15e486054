#include "KeltrixProcess.h"

#include "Engine/AudioRateParams.h"
#include "Object/Object.h"
#include "Util/PlatformRoot.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace Quorvane::Testing
{
namespace
{
namespace fs = std::filesystem;

// The tick of the ring block written last, as the DSP sees it.
int32_t ReadRingTick(const RunFolder& folder)
{
    // The path lookup takes no folder, so the platform root is switched to this run's folder
    // around it and set again afterwards. The read has to stay between the two calls.
    SetPlatformRoot(folder.PlatformRoot());
    const std::string bytes = KeltrixProcess::ReadAll(Platform::PhysicalMemoryWindow::FilePath(0x8E300000));
    SetPlatformRoot("");
    // A missing file reads as empty and a short one cannot hold the whole structure; both give -1,
    // which the caller tells from a real tick by its sign.
    if (bytes.size() < sizeof(DspSharedMem))
        return -1;
    const uint8_t written = static_cast<uint8_t>(bytes[offsetof(DspSharedMem, writeCounter)]);
    // The block before the counter's own position in the ring of four is the finished one. A
    // counter of 6 gives (6 + 3) % 4 = 1, and 0 gives 3. The wrap from 255 to 0 keeps the
    // sequence, as 256 is a multiple of 4.
    const size_t block = offsetof(DspSharedMem, ring) + ((written + 3) % 4) * sizeof(AudioRateParams);
    int32_t tick = 0;
    // The tick is copied out bytewise because the string's buffer promises no alignment for an
    // int32_t.
    std::memcpy(&tick, bytes.data() + block + offsetof(AudioRateParams, tick), sizeof tick);
    return tick;
}

// Gives the first occurrence. A missing line is reported without ending the test and yields npos,
// the largest size_t, so the order check then fails for the lines found after it as well.
size_t Position(const std::string& text, const std::string& line)
{
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << "missing: " << line;
    return at;
}

TEST(KeltrixRun, StartsTicksAndShutsDownOnSigint)
{
    static const std::string kWritten = "Global settings have been written.\n";
    RunFolder folder;
    const std::string preferences = folder.DataRoot() + "/Quorvane.preferences";
    // Both runs use the same folder: the first starts without settings, the second with those the
    // first has left.
    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE(run);
        // The process belongs to one pass of the loop, so an assertion that leaves the test early
        // still has it killed by its destructor.
        KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"});
        ASSERT_TRUE(keltrix.Started());
        ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();
        if (run == 1)
        {
            // 750 ticks a second, measured over the time that really passed
            // between two readings: a late wake-up or a slow start only
            // lengthens the span.
            const auto firstAt = std::chrono::steady_clock::now();
            // The clock is read before the first tick and again after the last, so the span covers
            // both readings. 2250 ticks in 3.0 seconds give 750; a tenth either way is allowed.
            const int32_t first = ReadRingTick(folder);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const int32_t last = ReadRingTick(folder);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - firstAt).count();
            ASSERT_GE(first, 0);
            EXPECT_NEAR((last - first) / seconds, 750.0, 75.0)
                << last - first << " ticks in " << seconds << " s";
        }
        keltrix.Interrupt();
        EXPECT_EQ(keltrix.Wait(), 0);
        // Read only after Wait, since the last lines of the list below are printed during
        // shutdown.
        const std::string out = keltrix.Out();

        // Start-up in order.
        const std::string objectLine = "Object = " + std::to_string(sizeof(Object)) + "byte\n";
        // Holds the position of the line matched last; each next line must not lie before it.
        // Other output may stand between the listed lines.
        size_t at = 0;
        for (const std::string& line :
             std::initializer_list<std::string>{"MaxProcessors = 2\n",
                                                "AudioRateParam = 85464byte\n",
                                                "VoiceAudioRateParam = 312byte\n",
                                                "MixerAudioRateParam = 2508byte\n",
                                                objectLine,
                                                "Configuring CC Clock output...done\n",
                                                "---Complete JexCombo Codec Setting---",
                                                "========== Application started ==========",
                                                "WakeupDsp() complete",
                                                "Initialize PVN at 0x92000000, 33554432.  result 0\n",
                                                "Memory Configuration is:\n",
                                                "\tPCM buffer size = 0x2c000000\n",
                                                "Hardware Info:\n",
                                                "  mpu_pll = 0x102d00c\n",
                                                "  dsp_pll = 0x102080c\n",
                                                "  DSP caches: L1P 32, L1D 32, L2 64 KiB\n",
                                                "Initialized CPU Info.\n",
                                                "Shutting down...\n",
                                                "Calling PROC_stop()\n",
                                                "Calling PROC_destroy()\n",
                                                "Global settings have been written.\n"})
        {
            const size_t next = Position(out, line);
            EXPECT_GE(next, at) << "out of order: " << line;
            at = next;
        }
        EXPECT_TRUE(fs::is_directory(folder.DataRoot()));
        // Each write keeps the file before it as backup, so the first write
        // of the first run makes none. A mode change at start-up writes the
        // settings a second later too, before or after the interrupt as
        // the machine's load has it.
        EXPECT_TRUE(fs::is_regular_file(preferences));
        std::size_t writes = 0;
        for (size_t from = out.find(kWritten); from != std::string::npos; from = out.find(kWritten, from + 1))
            ++writes;
        // With one write in the first run no backup may exist; with two, or in the second run, it
        // must.
        EXPECT_EQ(fs::exists(preferences + ".bak"), run == 2 || writes > 1) << writes << " writes\n" << out;
        // A first start reports its missing settings on stderr, as the restore test below expects,
        // so only the second run must be silent there.
        if (run == 2)
            EXPECT_EQ(keltrix.Err(), "");
    }
}

TEST(KeltrixRun, UnreadablePreferencesAreRestoredFromTheirBackup)
{
    RunFolder folder;
    const std::string preferences = folder.DataRoot() + "/Quorvane.preferences";
    struct Case
    {
        const char* what;
        bool corrupt;
        bool removeBackup;
        std::string message;
    };
    // The order matters, as all cases share one folder. The first two runs leave the settings and
    // the backup that the third restores from; the fourth damages the settings again and takes the
    // backup away.
    const Case cases[] = {
        // A first start has neither file nor backup.
        {"first run", false, false,
         "Restoring from backup file: FileSystem/Quorvane.preferences\nCannot restore from backup file ("},
        {"second run", false, false, ""},
        {"corrupt file", true, false, "Restoring from backup file: FileSystem/Quorvane.preferences\n"},
        {"corrupt file, no backup", true, true,
         "Restoring from backup file: FileSystem/Quorvane.preferences\nCannot restore from backup file ("},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The process of the previous case has been waited for, so nothing else writes the file
        // while it is damaged here.
        if (c.corrupt)
            std::ofstream(preferences, std::ios::trunc) << "corrupt";
        if (c.removeBackup)
            fs::remove(preferences + ".bak");
        KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"});
        ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();
        keltrix.Interrupt();
        EXPECT_EQ(keltrix.Wait(), 0);
        // Only the beginning of stderr is compared. The expected text may therefore stop at an
        // opening parenthesis and leave the reason after it open.
        EXPECT_EQ(keltrix.Err().substr(0, c.message.size()), c.message) << keltrix.Err();
        // Whatever was read, the shutdown writes a readable file again.
        EXPECT_GT(fs::file_size(preferences), std::string("corrupt").size());
    }
}

TEST(KeltrixRun, MissingDspExecutableEndsWithCode1)
{
    RunFolder folder;
    // The path lies in a folder made for this test, so no such executable can exist there.
    const Result result = RunKeltrix(folder, {folder.Path() + "/no-such-dsp"});
    EXPECT_EQ(result.exitCode, 1) << result.out << "\nERR:" << result.err;
    EXPECT_NE(result.out.find("PROC_load() failed. Status = [0x"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("DSP Wakeup Error occured.\n"), std::string::npos) << result.out;
    // A failed load must end the program without passing through the normal shutdown, which would
    // print this line.
    EXPECT_EQ(result.out.find("Shutting down..."), std::string::npos);
}

} // namespace
} // namespace Quorvane::Testing
