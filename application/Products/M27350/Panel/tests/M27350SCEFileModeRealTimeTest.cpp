// The scene-file modes on the real shared timer: the variation switches'
// repeat and the return to the playing mode a second after the end.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "M27350PanelTestSupport.h"
#include "M27350SCEFileModeFixture.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::SCEFileTesting;
using namespace Quorvane::M27350::PanelTesting;

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
// The shared timer's own clock and rounding may put a tick a hair early.
constexpr milliseconds kSCEFileSlack{5};

class M27350SCEFileModeTimers : public SCEFileModeFixture
{
  protected:
    // The names written so far, each with when it was first seen.
    std::vector<std::pair<std::string, Clock::time_point>> names;
    // A name is stamped when it is collected, which is later than its write and never earlier, so
    // the times suit only checks for "at least".
    void Collect()
    {
        for (const auto& [what, value] : log.Take())
            if (what == "File Name")
                names.emplace_back(value, Clock::now());
    }
    bool NameReaches(const std::string& name)
    {
        // Only the newest name is compared, so polling has to be quicker than the 160 ms between
        // two steps.
        return WaitFor(
            [&]
            {
                Collect();
                return !names.empty() && names.back().first == name;
            });
    }
};
} // namespace

TEST_F(M27350SCEFileModeTimers, AHeldSwitchStepsAtOnceThenAfter800MsThenEvery160Ms)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    log.Take();
    // Taken before the press, so that the intervals measured from it cannot come out too short.
    const auto pressed = Clock::now();
    Switch(11, true);
    Collect();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, "01") << "the press steps at once";
    ASSERT_TRUE(NameReaches("02"));
    EXPECT_GE(names.back().second - pressed, milliseconds(800) - kSCEFileSlack);
    // The press gives 01, then 02 follows at 800 ms, 03 at 960, 04 at 1120, 05 at 1280 and 06 at
    // 1440.
    ASSERT_TRUE(NameReaches("06"));
    // Four more repeats.
    EXPECT_GE(names.back().second - pressed, milliseconds(800 + 4 * 160) - kSCEFileSlack);
    EXPECT_EQ(names.size(), 6u) << "one step a tick";
    Switch(11, false);
    Collect();
    // Counted after the release, so a step that came just before it is not held against the
    // silence that follows, which spans three repeat periods.
    const std::size_t released = names.size();
    std::this_thread::sleep_for(milliseconds(500));
    Collect();
    EXPECT_EQ(names.size(), released) << "the release ends the repeat";
}

TEST_F(M27350SCEFileModeTimers, ThePartnerPressedEndsTheRepeatAndAGoneModeStepsNoMore)
{
    Build(kSaveSCEFileMode);
    Medium(true);
    log.Take();
    // The number is already 00, so this step down writes 00 again. The log keeps unchanged values,
    // which is why one name is expected.
    Switch(12, true);
    Switch(11, true);
    // Well past the 800 ms at which a repeat still running would have stepped.
    std::this_thread::sleep_for(milliseconds(1200));
    Collect();
    EXPECT_EQ(names.size(), 1u) << "only the first press stepped";
    Switch(11, false);
    Switch(12, false);

    Switch(11, true);
    // The mode goes while switch 11 is still down, so its repeat is pending at this moment.
    mode.reset();
    Collect();
    const std::size_t gone = names.size();
    std::this_thread::sleep_for(milliseconds(1200));
    Collect();
    EXPECT_EQ(names.size(), gone) << "the held switch's timer went with its mode";
    // No mode hears this release, but the shared switch state does, and the switch would otherwise
    // stay down for whatever runs next.
    Switch(11, false);
}

TEST_F(M27350SCEFileModeTimers, ThePlayingModeReturnsOneSecondAfterTheEnd)
{
    for (const char* end : {"Process Finished", "Process Error"})
    {
        SCOPED_TRACE(end);
        Build(kSaveSCEFileMode);
        Medium(true);
        // No file of that name is flagged, so a single press both decides and starts the save.
        Press(31);
        ASSERT_EQ(Get("Trigger Save Process"), 1);
        const auto ended = Clock::now();
        Set(end, 1);
        Set("Trigger Save Process", 0);
        ASSERT_TRUE(WaitFor([&] { return PanelMode() == 0; }));
        EXPECT_GE(Clock::now() - ended, milliseconds(1000) - kSCEFileSlack);
        // The mode goes before the flags are cleared, so it does not take the clearing for news
        // from the server.
        mode.reset();
        for (const char* flag : kFlags)
            Set(flag, 0);
    }

    // A mode that goes before its second leaves the panel mode alone.
    Build(kLoadSCEFileMode);
    Medium(true);
    // The end flag alone starts the one-second wait. The mode then goes at once, and the sleep
    // outlasts that second by half.
    Set("Process Finished", 1);
    mode.reset();
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_EQ(PanelMode(), kLoadSCEFileMode);
}
