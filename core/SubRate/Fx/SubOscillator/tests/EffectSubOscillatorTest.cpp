/*
 * Checks the sub-oscillator effect from its parameters down to the words of its DSP block. Most
 * tests build a host around a fresh effect, set children by name or play a note into the host's
 * channel data, tick once and compare words by field or byte offset. Others cover the pitch
 * arithmetic with its saturation, the stored message, and a scenario compared with golden records,
 * whose steps build on the state left by the ones before.
 */
#include <gtest/gtest.h>

#include <climits>

#include "SubRate/Fx/SubOscillator/EffectSubOscillator.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"
#include "Util/PitchUtil.h"

namespace Quorvane
{
namespace EffectSubOscillatorTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// Sends a note-on with velocity 100 into the host's channel data; the block changes at the next
// tick, when the effect reads the note number.
void PlaySubNote(EffectHost& host, int note)
{
    host.data.GetMutableChannelValues().HandleMidiBytes(0x90, static_cast<uint8_t>(note), 100);
}

TEST(EffectSubOscillatorTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectSubOscillator::kType);
    ExpectAlgorithmAndChildren(host, "Sub-Oscillator", Cost(6500, 10000), 48,
                               {"I/O Meters", "Enable", "Wet/Dry", "Envelope Pre LPF", "Envelope Sens",
                                "Envelope Shape", "OSC Mode", "Note Interval", "Fixed Frequency"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 20);
    EXPECT_TRUE(host.Child("Note Interval").IsEnabled());
    EXPECT_FALSE(host.Child("Fixed Frequency").IsEnabled());

    // Note 69 is the zero of the pitch scale, so the expected pitch is the default interval alone:
    // -2400 cents, or -24 * 65536 = -1572864.
    PlaySubNote(host, 69);
    const auto& p = host.TickAs<SubOscillatorAudioRateParams>();
    EXPECT_EQ(p.level, 0x7FFFFFFF);
    // The default 15 gives 32752 * (1000000 - 3375) / 1000000, about 32641.46, whose whole part is
    // 0x7F81.
    EXPECT_EQ(p.preFilter, 0x7F817680);
    EXPECT_EQ(p.fixedSelect, 0);
    EXPECT_EQ(p.fixedPhaseInc, 0x00300000);
    EXPECT_EQ(static_cast<uint32_t>(p.notePhaseInc), PitchUtil::ConvertPitchQ16ToPhaseInc(-1572864));
    // 50 percent of the Q31 range; the shape below is its negative because its default is -50.
    EXPECT_EQ(p.sensitivity, 0x40000000);
    EXPECT_EQ(p.constant32, 0x7FFD0000);
    EXPECT_EQ(p.constant36, 0x7FC00000);
    EXPECT_EQ(p.shape, -0x40000000);
    EXPECT_EQ(p.constant44, 0x7FFFFFFF);
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 47));
}

TEST(EffectSubOscillatorTest, FixedModeAndPreFilter)
{
    EffectHost host(EffectSubOscillator::kType);
    // Byte 24 is the first of notePhaseInc. The marker must survive the tick in "Fixed", which
    // shows that the template copy does not disturb the note word.
    host.record.block[24] = 0x5A;
    host.Set("OSC Mode", 1);
    EXPECT_FALSE(host.Child("Note Interval").IsEnabled());
    EXPECT_TRUE(host.Child("Fixed Frequency").IsEnabled());
    const auto& p = host.TickAs<SubOscillatorAudioRateParams>();
    EXPECT_EQ(p.fixedSelect, 0x7FFFFFFF);
    // The default 25 Hz at 48000 samples a second: 25 * 2^32 / 48000 = 2236962.1, cut to a whole
    // step.
    EXPECT_EQ(p.fixedPhaseInc, 2236962);
    EXPECT_EQ(host.record.block[24], 0x5A);

    // Columns are child, value, byte offset and expected word. At 50 the cube is 125000, so the
    // pre-filter is 32752 * 0.875 = 28658, or 0x6FF2 in the upper half; at 100 it reaches zero. A
    // full shape ends at 0x7FFFFFFF because 2^31 does not fit the signed word.
    ExpectWordsOfCases(host, {
                                 {"Envelope Pre LPF", 1, 12, 0x7FEFF800},
                                 {"Envelope Pre LPF", 50, 12, 0x6FF20000},
                                 {"Envelope Pre LPF", 100, 12, 0},
                                 {"Envelope Pre LPF", 15, 12, 0x7F817680},
                                 {"Envelope Shape", 100, 40, 0x7FFFFFFF},
                                 {"Envelope Sens", 0, 28, 0},
                             });
    host.Set("OSC Mode", 0);
    EXPECT_TRUE(host.Child("Note Interval").IsEnabled());
    EXPECT_FALSE(host.Child("Fixed Frequency").IsEnabled());
}

TEST(EffectSubOscillatorTest, PitchConversions)
{
    // Cents in Q14 to semitones in Q16 is a factor of 4 / 100: -39321600 * 4 / 100 = -1572864.
    EXPECT_EQ(PitchUtil::ConvertCentsQ14ToPitchQ16(-2400 * 16384), -1572864);
    EXPECT_EQ(PitchUtil::ConvertCentsQ14ToPitchQ16(100 * 16384), 65536);
    // Beyond 2^29 the product saturates before the division.
    EXPECT_EQ(PitchUtil::ConvertCentsQ14ToPitchQ16(1 << 29), 21474836);
    EXPECT_EQ(PitchUtil::ConvertCentsQ14ToPitchQ16(INT32_MAX), 21474836);
    // The lower limit divides to -21474836.48 and is cut toward zero, which makes the two ends
    // symmetric.
    EXPECT_EQ(PitchUtil::ConvertCentsQ14ToPitchQ16(-(1 << 29)), -21474836);
    EXPECT_EQ(PitchUtil::ConvertCentsQ14ToPitchQ16(INT32_MIN), -21474836);

    // Each note reaches the phase step of its pitch.
    EffectHost host(EffectSubOscillator::kType);
    // The expected pitch writes the default interval as 24 semitones, so note 0 stands at -93 *
    // 65536.
    for (int note : {0, 60, 69, 127})
    {
        PlaySubNote(host, note);
        const auto& p = host.TickAs<SubOscillatorAudioRateParams>();
        EXPECT_EQ(static_cast<uint32_t>(p.notePhaseInc),
                  PitchUtil::ConvertPitchQ16ToPhaseInc((note - 69 - 24) * 65536))
            << note;
    }
}

// Modulation data reporting a note no keyboard plays.
class FarNoteData : public LfoTest::PerformanceData
{
  public:
    int GetNoteNumber() const override { return note; }
    int note = 0;
};

TEST(EffectSubOscillatorTest, NotesFarOutsideTheKeyboardMeetTheConversionsClamp)
{
    EffectHost host(EffectSubOscillator::kType);
    FarNoteData far;
    const struct
    {
        // With the default interval, 300 lies 207 semitones above the zero pitch and -400 lies 493
        // below it.
        int note;
        uint32_t expected;
    } cases[] = {{300, PitchUtil::ConvertPitchQ16ToPhaseInc(PitchUtil::kMaxPitch)},
                 {-400, PitchUtil::ConvertPitchQ16ToPhaseInc(PitchUtil::kMinPitch)}};
    for (const auto& c : cases)
    {
        far.note = c.note;
        // Ticks the effect directly, so that it reads its note from far and not from the host's
        // own channel data.
        host.effect->ProcessSubRate(&far, &host.record, nullptr, true);
        EXPECT_EQ(static_cast<uint32_t>(host.Word(24)), c.expected) << c.note;
    }
}

TEST(EffectSubOscillatorTest, StoredForm)
{
    EffectHost host(EffectSubOscillator::kType);
    host.Set("OSC Mode", 1);
    host.Set("Fixed Frequency", 43210);
    // The interval is disabled in "Fixed" but must still be stored with its value.
    host.Set("Note Interval", -1250);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectSubOscillator::kType);
    const auto& stored = message.sub_oscillator_effect();
    EXPECT_EQ(stored.osc_mode().value(), TavuProtocolMessage::EffectOSC::MODE_FIXED);
    // Stored in hertz, so the millihertz integer 43210 becomes 43.21.
    EXPECT_FLOAT_EQ(stored.fixed_freq_hz().value(), 43.21f);
    EXPECT_FLOAT_EQ(stored.note_interval_cent().value(), -1250.0f);
    EXPECT_FLOAT_EQ(stored.envelope_pre_lpf().value(), 15.0f);

    // Absent fields: "Note (Key Follow)" and 0 cents, unlike the constructor.
    host.effect->RecallEffectMessage(TavuProtocolMessage::SubOscillatorEffect());
    EXPECT_EQ(host.Child("OSC Mode").GetInt(), 0);
    EXPECT_EQ(host.Child("Note Interval").GetInt(), 0);
    EXPECT_TRUE(host.Child("Note Interval").IsEnabled());
    // The range starts at 1, so an absent field ends there and not at 0.
    EXPECT_EQ(host.Child("Envelope Pre LPF").GetInt(), 1);
}

TEST(EffectSubOscillatorTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // "OSC Mode" is left out: the two steps that use this list run in the note mode set just
    // before them.
    const std::vector<const char*> all = {"Wet/Dry",        "Envelope Pre LPF", "Envelope Sens",
                                          "Envelope Shape", "Note Interval",    "Fixed Frequency"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    for (int note : {0, 60, 69, 127})
        steps.push_back({note == 0    ? "Note 0"
                         : note == 60 ? "Note 60"
                         : note == 69 ? "Note 69"
                                      : "Note 127",
                         [note](EffectHost& h) { PlaySubNote(h, note); }});
    steps.push_back({"Fixed 25.000 Hz", [](EffectHost& h) { h.Set("OSC Mode", 1); }});
    // Changes the frequency alone and relies on the step before for "Fixed".
    steps.push_back({"Fixed 80.000 Hz", [](EffectHost& h) { h.Set("Fixed Frequency", 80000); }});
    steps.push_back({"Note again, +1.00", [](EffectHost& h)
                     {
                         h.Set("OSC Mode", 0);
                         h.Set("Note Interval", 100);
                     }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(EffectGolden::Disabled());
    CompareWithGolden("SubOscillator", RunScenario(EffectSubOscillator::kType, steps));
}
} // namespace EffectSubOscillatorTestImpl
} // namespace Quorvane
