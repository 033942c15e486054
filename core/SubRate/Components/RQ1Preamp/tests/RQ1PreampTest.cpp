/*
 * Tests both preamp kinds through their public interface: set knobs, run one tick into a slice and
 * compare the words with worked values. SetKnob and Tick carry most cases, and EndsOf turns filter
 * coefficients back into gains so the shelves can be judged in decibels rather than by raw
 * integers. The remaining tests cover registration order, heap use during ticks and the round trip
 * through the stored message, including a reed preamp reading a tine preamp's message.
 */
#include "SubRate/Components/RQ1Preamp/RQ1Preamp.h"

#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "Util/tests/support/HeapCallCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Quorvane
{
namespace
{
// Takes the stored integer, not the displayed value: for the RQ-1 knobs 65 means 6.5, and for the
// switch 1 means on.
void SetKnob(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// One tick into a slice whose unwritten bytes hold a pattern.
RQ1PreampAudioRateParams Tick(const RQ1PreampBase& preamp)
{
    // Neither struct is initialised by its declaration. The slice gets the pattern, and Initialize
    // has to fill the state before ProcessSubRate reads it.
    RQ1PreampAudioRateParams slice;
    std::memset(&slice, 0xA5, sizeof(slice));
    RQ1PreampSubRateParams state;
    preamp.Initialize(nullptr, &state);
    // Null modulation data is enough here, as the tests route no modulation to the knobs.
    preamp.ProcessSubRate(nullptr, &state, &slice);
    return slice;
}

// The filter's gain at DC (z = 1) and at half the sample rate (z = -1).
struct ShelfEnds
{
    double dc;
    double nyquist;
};

// Undoes the fixed-point scale: with shift 1, a b0 of 2^30 divided by 2^30 is 1.0. The feedback
// term is stored negated, so the denominator is 1 - minusA1 at z = 1 and 1 + minusA1 at z = -1.
ShelfEnds EndsOf(const FirstOrderFilterCoeffs& c)
{
    const double scale = std::ldexp(1.0, 31 - c.shift);
    const double b0 = c.b0 / scale;
    const double b1 = c.b1 / scale;
    const double minusA1 = c.minusA1 / scale;
    return {(b0 + b1) / (1.0 - minusA1), std::fabs((b0 - b1) / (1.0 + minusA1))};
}

TEST(RQ1PreampTest, EachKindRegistersItsKnobsInOrder)
{
    RQ1TinePreamp tine;
    const char* const tineNames[] = {"Volume",
                                     "Treble",
                                     "Bass",
                                     "Vibrato On/Off",
                                     "Vibrato On/Off Modulation Mode",
                                     "Vibrato Intensity",
                                     "Vibrato Speed"};
    // An assertion that stops the test, because the loop below would index past the children if
    // there were fewer.
    ASSERT_EQ(tine.GetNumChildObjects(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(tine.GetMutableChildObject(i)->GetName(), tineNames[i]);
    EXPECT_STREQ(tine.GetName(), "Preamp");

    RQ1ReedPreamp reed;
    // The reed list leaves out the tone knobs and the switch, which exist as members but have no
    // parent.
    const char* const reedNames[] = {"Volume", "Vibrato Intensity", "Vibrato Speed"};
    ASSERT_EQ(reed.GetNumChildObjects(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(reed.GetMutableChildObject(i)->GetName(), reedNames[i]);

    // Defaults: volume 8.0, knobs 5.0, vibrato off.
    EXPECT_EQ(tine.GetVolume().GetInt(), 80);
    EXPECT_EQ(tine.GetVibratoIntensity().GetInt(), 50);
    EXPECT_EQ(tine.GetVibratoSpeed().GetInt(), 50);
    EXPECT_EQ(tine.GetVibratoOnOff().GetInt(), 0);
    // Checks that the knobs point to the shared descriptors, one signed and one unsigned.
    EXPECT_STREQ(tine.GetVolume().GetParameterDescriptor()->GetName(), "RQ-1 Unsigned Knob");
    EXPECT_STREQ(tine.GetTreble().GetParameterDescriptor()->GetName(), "RQ-1 Signed Knob");
}

TEST(RQ1PreampTest, SliceLayoutAndUnwrittenBytes)
{
    RQ1TinePreamp tine;
    const RQ1PreampAudioRateParams slice = Tick(tine);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&slice);
    // These are the bytes the slice declares as unwritten; finding the pattern intact shows that a
    // tick leaves them alone.
    for (int i : {2, 3, 46, 47, 48, 49, 50, 51})
        EXPECT_EQ(bytes[i], 0xA5) << "byte " << i;
    EXPECT_EQ(slice.volume, 26214) << "0.8 in Q15";

    // 1.0 in Q15 would be 32768, one more than a signed 16-bit word can hold.
    SetKnob(tine.GetVolume(), 100);
    EXPECT_EQ(Tick(tine).volume, 32767) << "saturated";
    SetKnob(tine.GetVolume(), 0);
    EXPECT_EQ(Tick(tine).volume, 0);
}

// One row of knob settings with the words expected from them. An increment of 0 means that word
// isn't compared, as in the row with the vibrato off at speed 5.0.
struct VibratoCase
{
    bool reed;
    bool on;
    int speedTenths;
    int intensityTenths;
    uint32_t increment;
    uint16_t a;
    uint16_t b;
    uint16_t c;
};

TEST(RQ1PreampTest, VibratoWords)
{
    // The tine row at full intensity expects A = 1.0 (32768) and B = 0.77 (25231). The reed row at
    // intensity 2.0 expects C = 0.625 - 0.5625 x 0.2 = 0.5125, which is 16793.
    const VibratoCase cases[] = {
        // Tine: 20 Hz at 10, 0.3 Hz at 0; off gives A 0, B 1.0.
        {false, true, 100, 0, 1789569, 4915, 32768, 0},
        {false, true, 0, 100, 26843, 32768, 25231, 0},
        {false, false, 50, 50, 0, 0, 32768, 0},
        // Reed: always on; 6 Hz at 5.0.
        {true, false, 50, 40, 536870, 7864, 32768, 13107},
        {true, false, 100, 20, 1789569, 3932, 32768, 16793},
        {true, false, 0, 0, 26843, 0, 32768, 20480},
    };
    for (const VibratoCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.reed ? "reed" : "tine") << " speed " << c.speedTenths
                                        << " intensity " << c.intensityTenths);
        // Both kinds are built anew for each row, so no knob setting carries over from the row
        // before.
        RQ1TinePreamp tine;
        RQ1ReedPreamp reed;
        RQ1PreampBase& preamp = c.reed ? static_cast<RQ1PreampBase&>(reed) : tine;
        SetKnob(preamp.GetVibratoSpeed(), c.speedTenths);
        SetKnob(preamp.GetVibratoIntensity(), c.intensityTenths);
        // The reed rows turn the switch off and still expect a vibrato, since that kind doesn't
        // read it.
        SetKnob(preamp.GetVibratoOnOff(), c.on ? 1 : 0);
        const RQ1PreampAudioRateParams slice = Tick(preamp);
        if (c.increment != 0)
            EXPECT_EQ(slice.vibratoIncrement, c.increment);
        EXPECT_EQ(slice.vibratoA, c.a);
        EXPECT_EQ(slice.vibratoB, c.b);
        EXPECT_EQ(slice.vibratoC, c.c);
    }

    // Reed speed 2.5: 3.15 Hz.
    RQ1ReedPreamp reed;
    SetKnob(reed.GetVibratoSpeed(), 25);
    // The tolerance of one step allows for single-precision rounding and the dropped fraction; the
    // expected value is about 281857.
    EXPECT_NEAR(Tick(reed).vibratoIncrement, 3.15 * 4294967296.0 / 48000.0, 1.0);
}

TEST(RQ1PreampTest, TrebleAndBassShelves)
{
    // Compared exactly, because a centred knob must leave the signal's level unchanged.
    EXPECT_EQ(RQ1TinePreamp::ShelfGain(0), 1.0f);
    EXPECT_NEAR(RQ1TinePreamp::ShelfGain(1 << 30), std::pow(10.0, 24.0 / 20.0), 1e-3);
    EXPECT_NEAR(RQ1TinePreamp::ShelfGain(-(1 << 30)), std::pow(10.0, -24.0 / 20.0), 1e-5);
    // Half the knob is half the decibels, 12 dB or a gain of about 3.98, and not half the gain.
    EXPECT_NEAR(RQ1TinePreamp::ShelfGain(1 << 29), std::pow(10.0, 12.0 / 20.0), 1e-3);

    RQ1TinePreamp tine;
    // With both knobs at 0 the calculated shelves reach the same shift and b0 as the reed kind's
    // fixed set.
    RQ1PreampAudioRateParams flat = Tick(tine);
    EXPECT_EQ(flat.treble.shift, 1);
    EXPECT_EQ(flat.treble.b0, 1073741824);
    EXPECT_EQ(flat.bass.shift, 1);
    EXPECT_EQ(flat.bass.b0, 1073741824);

    // +10: a +24 dB shelf above 600 Hz for the treble, below 200 Hz for the bass.
    const double full = std::pow(10.0, 24.0 / 20.0);
    // One knob goes fully up and the other fully down, so a single tick covers both boost and cut.
    SetKnob(tine.GetTreble(), 100);
    SetKnob(tine.GetBass(), -100);
    const RQ1PreampAudioRateParams shelved = Tick(tine);
    const ShelfEnds treble = EndsOf(shelved.treble);
    EXPECT_NEAR(treble.dc, 1.0, 1e-3);
    // The tolerance scales with the expected gain of about 15.85, while the ends near 1 or below
    // use an absolute one.
    EXPECT_NEAR(treble.nyquist, full, full * 1e-3);
    const ShelfEnds bass = EndsOf(shelved.bass);
    EXPECT_NEAR(bass.dc, 1.0 / full, 1e-3);
    EXPECT_NEAR(bass.nyquist, 1.0, 1e-3);

    // The reed preamp's shelves are the fixed flat set, whatever its unused knobs say.
    RQ1ReedPreamp reed;
    // Unregistered knobs can still be set through their getters, so this shows the value has no
    // effect on the slice.
    SetKnob(reed.GetTreble(), 100);
    const RQ1PreampAudioRateParams reedSlice = Tick(reed);
    for (const FirstOrderFilterCoeffs& c : {reedSlice.treble, reedSlice.bass})
    {
        EXPECT_EQ(c.shift, 1);
        EXPECT_EQ(c.b0, 1073741824);
        EXPECT_EQ(c.b1, 0);
        EXPECT_EQ(c.minusA1, 0);
    }
}

TEST(RQ1PreampTest, TicksAllocateNothing)
{
    RQ1TinePreamp tine;
    RQ1ReedPreamp reed;
    SetKnob(tine.GetVibratoOnOff(), 1);
    SetKnob(tine.GetTreble(), 35);
    RQ1PreampSubRateParams state{};
    RQ1PreampAudioRateParams slice{};
    // Counting starts after the preamps are built and their knobs set, so only the ticks are
    // measured.
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 1000; ++tick)
    {
        tine.ProcessSubRate(nullptr, &state, &slice);
        // Both kinds can share one state and slice here because the reed kind ignores the state
        // and the results aren't read.
        reed.ProcessSubRate(nullptr, &state, &slice);
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}

TEST(RQ1PreampTest, StoresOnlyItsOwnKnobs)
{
    RQ1TinePreamp tine;
    // Each value differs from its constructor default, so the recall below can't pass by leaving a
    // knob untouched.
    SetKnob(tine.GetVolume(), 65);
    SetKnob(tine.GetTreble(), -35);
    SetKnob(tine.GetBass(), 20);
    SetKnob(tine.GetVibratoOnOff(), 1);
    SetKnob(tine.GetVibratoOnOffModulationMode(), 1);
    SetKnob(tine.GetVibratoIntensity(), 75);
    SetKnob(tine.GetVibratoSpeed(), 15);
    TavuProtocolMessage::RQ1Preamp message;
    tine.Store(message);
    // The message holds displayed values, so the stored 65 becomes 6.5.
    EXPECT_FLOAT_EQ(message.volume().value(), 6.5f);
    EXPECT_FLOAT_EQ(message.treble().value(), -3.5f);
    EXPECT_FLOAT_EQ(message.bass().value(), 2.0f);
    EXPECT_TRUE(message.vibrato_enable().value());
    EXPECT_EQ(message.vibrato_enable().switch_modulation_mode(), 1);
    EXPECT_FLOAT_EQ(message.vibrato_intensity().value(), 7.5f);
    EXPECT_FLOAT_EQ(message.vibrato_speed().value(), 1.5f);

    // Looks for the field names and some values in a text decoding of the serialised bytes, apart
    // from the accessors used above.
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.RQ1Preamp",
                                                       "SubRate/Components/RQ1Preamp/RQ1Preamp.proto",
                                                       message.SerializeAsString());
    for (const char* field : {"volume {", "bass {", "treble {", "vibrato_enable {", "vibrato_intensity {",
                              "vibrato_speed {", "value: 6.5", "value: -3.5", "value: true"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;

    RQ1TinePreamp copy;
    copy.Recall(message);
    EXPECT_EQ(copy.GetVolume().GetInt(), 65);
    EXPECT_EQ(copy.GetTreble().GetInt(), -35);
    EXPECT_EQ(copy.GetBass().GetInt(), 20);
    EXPECT_EQ(copy.GetVibratoOnOff().GetInt(), 1);
    EXPECT_EQ(copy.GetVibratoOnOffModulationMode().GetInt(), 1);
    EXPECT_EQ(copy.GetVibratoIntensity().GetInt(), 75);
    EXPECT_EQ(copy.GetVibratoSpeed().GetInt(), 15);

    // A reed preamp takes volume and vibrato from a tine preamp's message,
    // and writes nothing else.
    RQ1ReedPreamp reed;
    reed.Recall(message);
    EXPECT_EQ(reed.GetVolume().GetInt(), 65);
    EXPECT_EQ(reed.GetVibratoIntensity().GetInt(), 75);
    EXPECT_EQ(reed.GetVibratoSpeed().GetInt(), 15);
    // The message does carry a treble of -3.5 and an enabled vibrato; the reed preamp skips both
    // and keeps its defaults.
    EXPECT_EQ(reed.GetTreble().GetInt(), 0);
    EXPECT_EQ(reed.GetVibratoOnOff().GetInt(), 0);
    TavuProtocolMessage::RQ1Preamp reedMessage;
    reed.Store(reedMessage);
    EXPECT_TRUE(reedMessage.has_volume());
    EXPECT_TRUE(reedMessage.has_vibrato_intensity());
    EXPECT_TRUE(reedMessage.has_vibrato_speed());
    // Presence is tested rather than value, since an absent field and a stored 0 would read alike.
    EXPECT_FALSE(reedMessage.has_treble());
    EXPECT_FALSE(reedMessage.has_bass());
    EXPECT_FALSE(reedMessage.has_vibrato_enable());

    // Absent fields recall the message defaults.
    copy.Recall(TavuProtocolMessage::RQ1Preamp());
    // Zero comes from the empty message and not from the constructor, whose defaults are 8.0 for
    // volume and 5.0 for speed.
    EXPECT_EQ(copy.GetVolume().GetInt(), 0);
    EXPECT_EQ(copy.GetVibratoSpeed().GetInt(), 0);
    EXPECT_EQ(copy.GetVibratoOnOffModulationMode().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
