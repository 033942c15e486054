/*
 * Drives the ring modulator through an EffectHost: a test sets children by name, ticks, then reads
 * the words of the audio-rate block. The oscillator word is a phase step that comes either from
 * the fixed frequency or from the played note plus an offset, so the tests play notes and turn the
 * word back into hertz. The rest covers the stored form and compares a series of settings with
 * golden records.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SubRate/Fx/RingModulator/EffectRingModulator.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectRingModulatorTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// A cycle is 2^32 steps at 48000 samples a second, so 1 << 30 reads as 12000 Hz. The signed word
// stays positive only below 24000 Hz.
double HertzOf(int32_t phaseStep)
{
    return static_cast<double>(phaseStep) * 48000.0 / 4294967296.0;
}

// 0x90 is a note-on for the first MIDI channel. No note-off is sent; a test changes the note by
// calling this again.
void PlayNote(EffectHost& host, int note)
{
    host.data.GetMutableChannelValues().HandleMidiBytes(0x90, static_cast<uint8_t>(note), 100);
}

TEST(EffectRingModulatorTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectRingModulator::kType);
    ExpectAlgorithmAndChildren(host, "Ring Modulator", Cost(7000, 10000), 56,
                               {"I/O Meters", "Enable", "Wet/Dry", "Pre LPF", "OSC Mode", "Fixed Frequency",
                                "Note Offset", "LFO Depth", "LFO"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_TRUE(host.Child("Fixed Frequency").IsEnabled());
    EXPECT_FALSE(host.Child("Note Offset").IsEnabled());
    const auto& p = host.TickAs<RingModulatorAudioRateParams>();
    // 1200 Hz is 0.025 of a cycle per sample, or 107374182.4 steps. The expected word is that
    // value in single precision, where neighbours are 8 apart.
    EXPECT_EQ(p.oscillator, 107374184);
    EXPECT_EQ(p.lfoDepth, 0);
    EXPECT_EQ(p.zero, 0);
    EXPECT_NEAR(p.preLpf, 0.7 * 2147483648.0, 2.0);
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 55));

    // Fixed Frequency counts tenths of a hertz: 120000 is 12000 Hz, a quarter of the sample rate,
    // hence 1 << 30. LFO Depth 100 is 655 * 65536 = 42926080. Pre LPF at 100 would be 2^31, one
    // more than the word can hold, so it ends at 0x7FFFFFFF.
    ExpectWordsOfCases(host, {
                                 {"Fixed Frequency", 120000, 12, 1 << 30},
                                 {"Fixed Frequency", 0, 12, 0},
                                 {"LFO Depth", 100, 16, 42926080},
                                 {"LFO Depth", 50, 16, 21463040},
                                 {"LFO Depth", 0, 16, 0},
                                 {"Pre LPF", 100, 8, 0x7FFFFFFF},
                             });
}

TEST(EffectRingModulatorTest, NoteModeFollowsTheNote)
{
    EffectHost host(EffectRingModulator::kType);
    host.Set("OSC Mode", 0);
    EXPECT_FALSE(host.Child("Fixed Frequency").IsEnabled());
    EXPECT_TRUE(host.Child("Note Offset").IsEnabled());

    PlayNote(host, 69);
    // Note 69 alone is 440 Hz, yet this word stands for 880 Hz: the default Note Offset adds 1200
    // cents.
    EXPECT_EQ(host.TickAs<RingModulatorAudioRateParams>().oscillator, 78741064);

    PlayNote(host, 60);
    host.Set("Note Offset", 0);
    const int32_t middleC = host.TickAs<RingModulatorAudioRateParams>().oscillator;
    EXPECT_NEAR(HertzOf(middleC), 261.626, 0.01);
    host.Set("Note Offset", 1200);
    EXPECT_NEAR(host.TickAs<RingModulatorAudioRateParams>().oscillator, 2 * middleC, 2);

    // Beyond the keyboard the pitch is held at note 0 or note 127.
    PlayNote(host, 2);
    // 2 - 49 = -47 falls below note 0; further down, 120 + 49 = 169 lies above note 127.
    host.Set("Note Offset", -4900);
    const int32_t low = host.TickAs<RingModulatorAudioRateParams>().oscillator;
    EXPECT_NEAR(HertzOf(low), 8.1758, 0.001);
    EXPECT_EQ(low, EffectRingModulator::NotePhaseStep(0.0f));
    PlayNote(host, 120);
    host.Set("Note Offset", 4900);
    const int32_t high = host.TickAs<RingModulatorAudioRateParams>().oscillator;
    EXPECT_NEAR(HertzOf(high), 12543.85, 0.5);
    EXPECT_EQ(high, EffectRingModulator::NotePhaseStep(127.0f));

    // The fixed mode ignores the note.
    host.Set("OSC Mode", 1);
    EXPECT_TRUE(host.Child("Fixed Frequency").IsEnabled());
    EXPECT_EQ(host.TickAs<RingModulatorAudioRateParams>().oscillator, 107374184);
}

TEST(EffectRingModulatorTest, NegativeOctavesShiftTowardMinusInfinity)
{
    // Notes below 9 give a negative octave count: the whole octaves round down.
    for (int note = 0; note <= 21; ++note)
    {
        // Note 9 is 13.75 Hz. Note 0 is 9 semitones lower, that is octave -1 plus 3 semitones:
        // 13.75 / 2 * 2^(3/12) = 8.1758 Hz.
        const double expected = 13.75 * std::pow(2.0, (note - 9) / 12.0);
        EXPECT_NEAR(HertzOf(EffectRingModulator::NotePhaseStep(static_cast<float>(note))), expected,
                    expected * 1e-4)
            << note;
    }
}

TEST(EffectRingModulatorTest, StoredFormAndModeFallback)
{
    EffectHost host(EffectRingModulator::kType);
    host.Set("Note Offset", -350);
    host.Set("LFO|Frequency", 4000);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectRingModulator::kType);
    EXPECT_EQ(message.ring_modulator_effect().osc_mode().value(), TavuProtocolMessage::EffectOSC::MODE_FIXED);
    EXPECT_FLOAT_EQ(message.ring_modulator_effect().fixed_freq_hz().value(), 1200.0f);
    EXPECT_FLOAT_EQ(message.ring_modulator_effect().note_offset().value(), -350.0f);

    TavuProtocolMessage::RingModulatorEffect odd;
    odd.mutable_osc_mode()->set_value(4);
    // The value 4 ends up as the note mode, and the enabled flags must follow a recall just as
    // they follow a set.
    host.effect->RecallEffectMessage(odd);
    EXPECT_EQ(host.Child("OSC Mode").ValueToString(false), "Note (Key Follow)");
    EXPECT_TRUE(host.Child("Note Offset").IsEnabled());
    EXPECT_FALSE(host.Child("Fixed Frequency").IsEnabled());
}

TEST(EffectRingModulatorTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry", "Pre LPF", "Fixed Frequency", "Note Offset",
                                          "LFO Depth"};
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Fixed 12000.0 Hz, LFO depth 50",
         [](EffectHost& h)
         {
             h.Set("Fixed Frequency", 120000);
             h.Set("LFO Depth", 50);
         }},
    };
    for (int note : {0, 60, 69, 127})
        steps.push_back({note == 0    ? "Note 0"
                         : note == 60 ? "Note 60"
                         : note == 69 ? "Note 69"
                                      : "Note 127",
                         [note](EffectHost& h)
                         {
                             // The lambda runs after the loop has ended, so it holds its own copy
                             // of the note. Note 127 plus the default octave is 139, which is held
                             // at 127.
                             h.Set("OSC Mode", 0);
                             PlayNote(h, note);
                         }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    for (Step& step : LfoSteps(false))
        steps.push_back(step);
    CompareWithGolden("RingModulator", RunScenario(EffectRingModulator::kType, steps));
}
} // namespace EffectRingModulatorTestImpl
} // namespace Quorvane
