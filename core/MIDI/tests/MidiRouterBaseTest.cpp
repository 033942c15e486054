/*
 * Checks the record a router keeps of notes it sent on behalf of a key, and how those notes are
 * released through the external group. A test adds entries made of key, sent note and channel,
 * then passes a release and reads the note-offs that reached a recording output. The release
 * velocity comes from the message context rather than the message. Because the outputs are locals,
 * the tests clear the group before they end.
 */
#include "MIDI/MidiRouterBase.h"
#include "Engine/SubRateInterfaces.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Quorvane::MidiTest;

namespace
{
// Supplies just enough to create a router: the handlers refuse messages and do nothing, so
// whatever reaches the output comes from the base class.
class TestRouter : public MidiRouterBase
{
  public:
    bool HandleNoteOnMessage(const MidiMessageContext&, const MidiMessage&, Performance*) override
    {
        return false;
    }
    bool HandleNoteOffMessage(const MidiMessageContext&, const MidiMessage&, Performance*) override
    {
        return false;
    }
    bool HandlePitchWheelMessage(const MidiMessageContext&, const MidiMessage&, Performance*) override
    {
        return false;
    }
    bool HandleControllerMessage(const MidiMessageContext&, const MidiMessage&, Performance*) override
    {
        return false;
    }
    void HandleProgramChangeMessage(const MidiMessage&) override {}
    bool HandleChannelPressureMessage(const MidiMessageContext&, const MidiMessage&, Performance*) override
    {
        return false;
    }
    bool HandlePolyAfterMessage(const MidiMessageContext&, const MidiMessage&, Performance*) override
    {
        return false;
    }

    // Decides whether the router sees its performance as active, which sending a release depends
    // on.
    bool active = true;

  protected:
    bool IsPerformanceActive(const Performance*) const override { return active; }
};

MidiMessageContext Context(int origin, int velocity)
{
    MidiMessageContext context;
    context.origin = origin;
    context.receivedVelocity = velocity;
    return context;
}
} // namespace

TEST(MidiRouterBase, ReleasingAKeyReleasesWhatItSent)
{
    TestEngineServices engine;
    RecordingOutput out("Out");
    engine.externalGroup.RegisterOutputDevice(&out);
    TestRouter router;
    router.AddSentNote(60, 60, 0);
    router.AddSentNote(62, 62, 3);
    router.AddSentNote(60, 67, 9);

    // Key 60 has two entries, so both are released: note 60 on channel index 0 as 80 3C, and note
    // 67 on index 9 as 89 43. Velocity 40 from the context gives 28 hex, though the message itself
    // carries 0.
    router.SendNoteOffForSentNote(Context(MidiMessageContext::Internal, 40), Message("80 3C 00"), nullptr);
    EXPECT_EQ(out.Sent(), std::vector<std::string>({"80 3C 28", "89 43 28"}));
    EXPECT_EQ(router.CountSentNotes(60), 0);
    EXPECT_EQ(router.CountSentNotes(62), 1);
    engine.externalGroup.Clear();
}

TEST(MidiRouterBase, ExternalOrInactiveKeepsTheNotes)
{
    TestEngineServices engine;
    RecordingOutput out("Out");
    engine.externalGroup.RegisterOutputDevice(&out);
    TestRouter router;
    router.AddSentNote(60, 60, 0);

    // The entry must survive a refused release; removing it without sending a note-off would leave
    // the note sounding for good.
    router.SendNoteOffForSentNote(Context(MidiMessageContext::ExternalOther, 40), Message("80 3C 00"),
                                  nullptr);
    router.SendNoteOffForSentNote(Context(MidiMessageContext::ExternalGlobal, 40), Message("80 3C 00"),
                                  nullptr);
    router.active = false;
    router.SendNoteOffForSentNote(Context(MidiMessageContext::Internal, 40), Message("80 3C 00"), nullptr);
    EXPECT_TRUE(out.Sent().empty());
    EXPECT_EQ(router.CountSentNotes(60), 1);

    // Velocity 0 stays 0, above 127 is limited; channels are limited to 0..15.
    router.active = true;
    // Note 200 goes out as 72 (48 hex) and channel 40 as 15, giving 8F 48; channel -3 becomes 0,
    // giving 80 3D.
    router.AddSentNote(60, 200, 40);
    router.AddSentNote(60, 61, -3);
    // A zero-velocity note-on works as a release too. It frees the three entries of key 60 in the
    // order they were added.
    router.SendNoteOffForSentNote(Context(MidiMessageContext::Internal, 0), Message("90 3C 00"), nullptr);
    router.AddSentNote(61, 61, 1);
    router.SendNoteOffForSentNote(Context(MidiMessageContext::Internal, 300), Message("80 3D 10"), nullptr);
    EXPECT_EQ(out.Sent(), std::vector<std::string>({"80 3C 00", "8F 48 00", "80 3D 00", "81 3D 7F"}));
    EXPECT_EQ(router.GetNumSentNotes(), 0);
    EXPECT_EQ(router.HandleSysExMessage(Context(0, 0), Message("F0 01 F7")), 0);
    engine.externalGroup.Clear();
}

TEST(MidiRouterBase, AFullRecordReleasesTheOldestEchoToMakeRoom)
{
    TestEngineServices engine;
    RecordingOutput out("Out");
    engine.externalGroup.RegisterOutputDevice(&out);
    TestRouter router;
    // Fills the record exactly, moving up one channel after every 128 keys, so the oldest entry is
    // key 0 on channel index 0.
    for (int i = 0; i < MidiRouterBase::kMaxSentNotes; ++i)
        router.AddSentNote(static_cast<uint8_t>(i % 128), static_cast<uint8_t>(i % 128), i / 128);
    EXPECT_TRUE(out.Sent().empty());
    // The evicted entry gets a note-off with velocity 0 and the count stays at the limit. Key 0
    // was entered at i = 0 and i = 128, so one entry is left; key 100 had two and now has three.
    router.AddSentNote(100, 101, 2);
    EXPECT_EQ(out.Sent(), std::vector<std::string>({"80 00 00"}));
    EXPECT_EQ(router.GetNumSentNotes(), MidiRouterBase::kMaxSentNotes);
    EXPECT_EQ(router.CountSentNotes(0), 1);
    EXPECT_EQ(router.CountSentNotes(100), 3);
    engine.externalGroup.Clear();
}
