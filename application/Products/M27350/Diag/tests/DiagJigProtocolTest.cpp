// The test-jig protocol: the byte receiver, the jig's commands and reports,
// the loop-back test and the control changes that route the test signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagControlTestSupport.h"
#include "DiagJigTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Diag;
using namespace Quorvane::M27350::Diag::Testing;
using H = PanelEventHandler;
using Reports = std::vector<std::string>;

namespace
{
const std::string kJigM = DiagJigWorld::Byte(QUORVANE_DIAG_MANUFACTURER_ID);

// The answer to the universal identity inquiry: the inquiry carries 06 01, the reply 06 02.
std::string DiagIdentityReply()
{
    return "F0 7E 00 06 02 " + kJigM + " 79 00 01 00 00 00 00 00 F7";
}

// Seven leading bytes, every data value from 00 to 7F once, and F7: 7 + 128 + 1 = 136 bytes.
std::string DiagLoopBackMessage()
{
    std::string text = "F0 " + kJigM + " 22 00 01 43 06";
    for (int value = 0; value < 0x80; ++value)
        text += " " + DiagJigWorld::Byte(value);
    return text + " F7";
}

// One version request yields three reports, in the order major, minor, build, told apart by 7F, 7E
// and 7D. The lists are compared whole, so the order counts.
std::vector<std::string> DiagVersionReplies(int major, int minor, int build)
{
    return {DiagReport(0x07, {0x00, 0x7F, 0x00, major}), DiagReport(0x07, {0x00, 0x7E, 0x00, minor}),
            DiagReport(0x07, {0x00, 0x7D, 0x00, build})};
}
} // namespace

TEST(DiagJigReceiver, BytesAreSortedIntoMessagesAsTheJigSendsThem)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> messages;
        std::vector<int> ccValues; // entries 0, 1 and 7 afterwards
        Reports sent;
    };
    // Device 7F addresses every device. The rows below show that 01 is answered as well and 00 is
    // not.
    const std::string inquiryAll = "F0 7E 7F 06 01 F7";
    const std::string version = "F0 " + kJigM + " 22 22 07 F7";
    const Reports versions = DiagVersionReplies(0, 0, 0);
    // Entry 7 starts at 1 and the others at 0, so {0, 0, 1} means that no controller was taken.
    // Running status lets "B0 00 01 01 01" set controllers 0 and 1 with one status byte, even
    // across two messages; real-time bytes do not disturb it, but system exclusive ends it. An
    // inquiry must have exactly six bytes. Refused messages draw no reply and must not block the
    // command after them.
    const std::vector<Case> cases = {
        {"running status", {"B0 00 01 01 01"}, {1, 1, 1}, {}},
        {"running status across messages", {"B0 00 01", "01 01"}, {1, 1, 1}, {}},
        {"real-time bytes anywhere", {"B0 F8 00 FE 01", "F8 07 FF 00"}, {1, 0, 0}, {}},
        {"a data byte after system exclusive is dropped",
         {"B0 00 01", "F0 7D 01 F7", "01 01"},
         {1, 0, 1},
         {}},
        {"another channel", {"B1 00 01 01 01"}, {0, 0, 1}, {}},
        {"inquiry to 01", {"F0 7E 01 06 01 F7"}, {0, 0, 1}, {DiagIdentityReply()}},
        {"inquiry to all", {inquiryAll}, {0, 0, 1}, {DiagIdentityReply()}},
        {"inquiry to 00", {"F0 7E 00 06 01 F7"}, {0, 0, 1}, {}},
        {"inquiry of five bytes", {"F0 7E 7F 06 F7"}, {0, 0, 1}, {}},
        {"inquiry of seven bytes", {"F0 7E 7F 06 01 00 F7"}, {0, 0, 1}, {}},
        {"inquiry in two pieces", {"F0 7E 7F", "06 01 F7"}, {0, 0, 1}, {DiagIdentityReply()}},
        {"a foreign message, then a jig command",
         {"F0 41 10 42 12 40 00 7F 00 41 F7", version},
         {0, 0, 1},
         versions},
        {"a universal message, then a jig command", {"F0 7E 7F 09 01 F7", version}, {0, 0, 1}, versions},
        {"a jig command of five bytes", {"F0 " + kJigM + " 22 22 F7"}, {0, 0, 1}, {}},
        {"a command byte the jig does not use", {"F0 " + kJigM + " 22 22 05 00 F7"}, {0, 0, 1}, {}},
        {"one of our own reports echoed", {DiagReport(0x6E, {1})}, {0, 0, 1}, {}},
    };
    for (const Case& c : cases)
    {
        // A new set for each row, so no running status or controller value carries over.
        DiagJigWorld world("factory-test");
        world.Start();
        world.TakeReports();
        for (const std::string& message : c.messages)
            world.Send(message);
        EXPECT_EQ((std::vector<int>{H::CcValueTable[0], H::CcValueTable[1], H::CcValueTable[7]}), c.ccValues)
            << c.what;
        EXPECT_EQ(world.TakeReports(), c.sent) << c.what;
        EXPECT_EQ(H::MidiCtrl.rxState, 0) << c.what << ": every message ends idle";
    }
}

TEST(DiagJigReceiver, OnlyTheSerialPortIsHeardAndLongMessagesAreCut)
{
    DiagJigWorld world("factory-test");
    world.Start();
    world.TakeReports();
    // An inquiry, a jig command and a control change, each of which would act if it came from the
    // serial port.
    world.Send("F0 7E 7F 06 01 F7", &world.usb);
    world.Jig("07", &world.usb);
    world.Send("B0 00 01", &world.usb);
    EXPECT_TRUE(world.TakeReports().empty());
    EXPECT_EQ(H::CcValueTable[0], 0);

    // A version request padded to 300 bytes: the first 160 are kept and the command acts at its F7.
    std::string longRequest = "F0 " + kJigM + " 22 22 07";
    // Five bytes are already in the text, so 295 more make 300.
    for (int i = 0; i < 295; ++i)
        longRequest += " 55";
    world.Send(longRequest);
    // The count stops at the buffer's end, and index 159 holds the last byte kept.
    EXPECT_EQ(H::MidiCtrl.rxCount, 160);
    EXPECT_EQ(H::MidiCtrl.rxBuffer[159], 0x55);
    // The F7 comes as a separate message and still ends the request. The command byte lies within
    // the part kept, so the request is answered.
    world.Send("F7");
    EXPECT_EQ(world.TakeReports(), DiagVersionReplies(0, 0, 0));
    EXPECT_EQ(H::MidiCtrl.rxState, 0);
}

TEST(DiagJigCommands, StepSelectAndVersion)
{
    // No boot side's files: a selected internal test fails, reports and holds.
    DiagScratchRoot root;
    DiagJigWorld world("factory-test");
    world.Start();
    world.TakeReports();
    // Stepping means nothing while the internal tests run.
    world.Jig("03 00");
    world.Jig("03 01");
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(world.TakeReports().empty());

    struct Case
    {
        const char* command;
        std::vector<int> position;
        Reports reports;
    };
    // An external step sends two reports, 6F with the test and 6D with the sub-test, both
    // one-based. PositionNow is zero-based, so {1, 2, 0} is reported as 3 and 1.
    auto ext = [](int number, int subTest) {
        return Reports{DiagReport(0x6F, {number}), DiagReport(0x6D, {subTest})};
    };
    // Rows run in order, each from the position the last one left. After 03, 00 steps forward and
    // 01 back, 11 selects an external test and 10 an internal one. Extra bytes after a step are
    // ignored. Sub-test 0 selects the last, here index 68, so the next step enters test 4. Test 0A
    // does not exist, so nothing moves and nothing is reported. After a failed internal test the
    // position already names the next one: test 2 has index 1, yet {0, 2, 0} is expected.
    const std::vector<Case> cases = {
        {"03 11 03 01", {1, 2, 0}, ext(3, 1)},
        {"03 00", {1, 2, 1}, ext(3, 2)},
        {"03 00 00 00", {1, 2, 2}, ext(3, 3)},
        {"03 01", {1, 2, 1}, ext(3, 2)},
        {"03 11 03 00", {1, 2, 68}, ext(3, 69)},
        {"03 00", {1, 3, 0}, ext(4, 1)},
        {"03 11 09 02", {1, 8, 1}, ext(9, 2)},
        {"03 11 0A 01", {1, 8, 1}, {}},
        // The selected test runs: eMMC SID without its file, code 2.
        {"03 10 02 02", {0, 2, 0}, {DiagReport(0x6E, {2}), DiagReport(0x6C, {2, 2})}},
        // Sub-test 0 is the last: USB without its device list, code 3.
        {"03 10 05 00", {0, 5, 0}, {DiagReport(0x6E, {5}), DiagReport(0x6C, {1, 3})}},
    };
    for (const Case& c : cases)
    {
        world.Jig(c.command);
        EXPECT_EQ(world.PositionNow(), c.position) << c.command;
        EXPECT_EQ(world.TakeReports(), c.reports) << c.command;
    }
    world.Jig("03 11 03 05");
    world.TakeReports();
    EXPECT_EQ(world.Digits(), "03.05.  ");
    EXPECT_TRUE(world.panel.IsLit(28)) << "the upper/lower switch's lamp";

    world.Jig("07");
    EXPECT_EQ(world.TakeReports(), DiagVersionReplies(0, 0, 0)) << "before the version test has passed";
    // Stands in for a passed version test by filling the version fields, which the request reads
    // each time it is answered.
    H::Serialised(
        []
        {
            H::m_DiagCtrlPtr->mainVersion[0] = 1;
            H::m_DiagCtrlPtr->mainVersion[1] = 0;
            H::m_DiagCtrlPtr->mainVersion[2] = 12;
        });
    world.Jig("07");
    EXPECT_EQ(world.TakeReports(), DiagVersionReplies(1, 0, 12));
}

TEST(DiagJigLoopBack, TheEchoPassesAndSetsUpTheNextTest)
{
    DiagJigWorld world("factory-test");
    world.Start();
    world.TakeReports();
    world.Jig("03 10 06 01");
    // The real timer may tick before it is held, so the message may already have left. Holding
    // also resets the step, so the first manual tick sends it again.
    world.HoldTimer();
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 5, 0}));
    // Only the first report is checked, since an early timer tick may have added the loop-back
    // message behind it.
    EXPECT_EQ(world.TakeReports().front(), DiagReport(0x6E, {6}));
    EXPECT_EQ(H::m_DiagCtrlPtr->intTestPending, 1);

    world.Tick();
    const Reports sent = world.TakeReports();
    // Asserted because sent[0] is measured here and echoed back below.
    ASSERT_EQ(sent, Reports{DiagLoopBackMessage()});
    EXPECT_EQ(MidiTest::Bytes(sent[0]).size(), 136u);
    // Digits 0 and 1 keep what was shown before, here the start-up's failed version test.
    EXPECT_EQ(world.Digits().substr(2), "MIDI");
    world.Tick(5);
    EXPECT_TRUE(world.TakeReports().empty()) << "the message leaves once";

    // The exact echo gives sub-test 1 with code 0, and test 7 is then announced at once.
    world.Send(sent[0]);
    EXPECT_EQ(world.TakeReports(), (Reports{DiagReport(0x6C, {1, 0}), DiagReport(0x6E, {7})}));
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 6, 0}));
    EXPECT_EQ(H::m_DiagCtrlPtr->intTestPending, 0);
    EXPECT_EQ(H::m_DiagCtrlPtr->intTestHold, 1) << "the USB load test waits";

    // A late echo finds no loop-back test waiting.
    world.Send(sent[0]);
    EXPECT_TRUE(world.TakeReports().empty());
    EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 6, 0}));
}

TEST(DiagJigLoopBack, ADifferentOrShortEchoFailsWithTwo)
{
    std::string changed = DiagLoopBackMessage();
    changed.replace(changed.size() - 6, 2, "7E");
    std::string shortEcho = DiagLoopBackMessage();
    // Each byte takes three characters of text. This cuts the final F7 and the last 20 data bytes,
    // then closes the message again, leaving 116 of 136 bytes.
    shortEcho = shortEcho.substr(0, shortEcho.size() - 3 * 20 - 3) + " F7";
    for (const std::string& echo : {changed, shortEcho})
    {
        DiagJigWorld world("factory-test");
        world.Start();
        world.Jig("03 10 06 01");
        world.HoldTimer();
        world.Tick();
        world.TakeReports();
        world.Send(echo);
        // Code 2 marks a wrong echo. The run still goes on to test 7, whereas a missing echo stops
        // it.
        EXPECT_EQ(world.TakeReports(), (Reports{DiagReport(0x6C, {1, 2}), DiagReport(0x6E, {7})}));
        EXPECT_EQ(world.PositionNow(), (std::vector<int>{0, 6, 0}));
    }
}

TEST(DiagJigLoopBack, NoEchoTimesOutAfterAHundredTicksAndTheReverbSendsAgain)
{
    DiagJigWorld world("factory-test");
    world.Start();
    world.Jig("03 10 06 01");
    // Read before HoldTimer, while the interval set by the loop-back test is still in force.
    EXPECT_EQ(H::m_CycleLedPtr->GetTimerInterval(), 200);
    world.HoldTimer();
    world.TakeReports();
    // Ninety-nine ticks bring the message once and no verdict. The hundredth reports code 1, shows
    // the error and stops the timer.
    world.Tick(99);
    EXPECT_EQ(world.TakeReports(), Reports{DiagLoopBackMessage()});
    world.Tick();
    EXPECT_EQ(world.TakeReports(), Reports{DiagReport(0x6C, {1, 1})});
    EXPECT_EQ(world.Digits(), "I10601") << "the internal error display";
    EXPECT_FALSE(H::m_CycleLedPtr->IsTimerRunning());

    // Releasing switch 40 starts the failed test again: test 6 is announced a second time and its
    // message is sent anew.
    world.Release(40);
    world.HoldTimer();
    EXPECT_EQ(world.TakeReports().front(), DiagReport(0x6E, {6}));
    world.Tick();
    EXPECT_EQ(world.TakeReports(), Reports{DiagLoopBackMessage()});
}

TEST(DiagJigControlChanges, RouteTheTestSignalAndDriveTheAudioControls)
{
    struct Case
    {
        const char* what;
        std::string changes;
        // With nothing changed the routing stands at {0, 0, -1000, 997}, so these values in a row
        // mean that its changes left that setting alone.
        std::vector<int> routing; // McBSP1, McBSP4, gain, frequency
        std::vector<int> audioControls;
    };
    // Controllers 0 and 1 switch left and right: both give McBSP1 mode 2, left alone 3, right
    // alone 4. With controller 7 at zero McBSP1 goes to 5 and McBSP4 carries the signal.
    // Controllers 2 and 3 are table indexes: gain index 4 gives -220, frequency index 3 gives
    // 5000, and too high an index keeps the last value. Controller 4 sends 0x14 for zero, else
    // 0x04. Controllers 5 and 6 put their value, at most 15, in the high four bits: 0x10 on
    // controller 5 becomes 0xF2.
    const std::vector<Case> cases = {
        {"f-Res 20kHz",
         "B0 04 01 05 01 06 01 00 01 01 01 02 01 03 02 07 01",
         {2, 0, -120, 20000},
         {0x04, 0x12, 0x15}},
        {"left only", "B0 00 01", {3, 0, -1000, 997}, {}},
        {"right only", "B0 01 01", {4, 0, -1000, 997}, {}},
        {"controller 7 alone moves the signal", "B0 00 01 01 01 07 00", {5, 2, -1000, 997}, {}},
        {"and back", "B0 00 01 01 01 07 00 07 7F", {2, 0, -1000, 997}, {}},
        {"a controller past 7 re-routes only", "B0 00 01 07 00 40 7F", {5, 3, -1000, 997}, {}},
        {"gain and frequency tables", "B0 02 04 03 03", {0, 0, -220, 5000}, {}},
        {"indexes past the tables are ignored", "B0 02 02 03 01 02 05 03 04 02 7F", {0, 0, 0, 100}, {}},
        {"DAC mute", "B0 04 00 04 01 04 7F", {0, 0, -1000, 997}, {0x14, 0x04, 0x04}},
        {"audio values above 15 are clamped", "B0 05 10 06 7F 05 0F", {0, 0, -1000, 997}, {0xF2, 0xF5, 0xF2}},
        {"other channels change nothing", "B1 00 01 01 01 02 02 04 00 BF 03 02", {0, 0, -1000, 997}, {}},
    };
    for (const Case& c : cases)
    {
        DiagJigWorld world("factory-test", true);
        ASSERT_TRUE(world.opened);
        world.Start();
        // Discards the audio commands written during start-up, so the later read holds just those
        // caused by the row.
        world.AudioControls();
        world.Send(c.changes);
        EXPECT_EQ(world.Routing(), c.routing) << c.what;
        EXPECT_EQ(world.AudioControls(), c.audioControls) << c.what;
    }
}
