/*
 * Tests one oscillator voice from note-on through its processing calls to release, playing a sound
 * file that is written and parsed afresh for each test. The fixture holds the oscillator, the
 * parsed data and the voice's sub-rate and audio-rate blocks; a test triggers the voice, steps it
 * call by call and reads the results straight from those blocks. Order matters: the data has to be
 * loaded before a trigger, and a trigger with data takes a use that Free must give back before the
 * blocks are cleared again. The closing tests sweep the parameters over their ranges and compare a
 * byte dump of the audio slice with a stored text.
 */
#include "SubRate/Components/WaveMotionOsc/WaveMotionOsc.h"

#include "Bank/MacroModifiers.h"
#include "Engine/AudioTick.h"
#include "Storage/BinaryFile.h"
#include "SubRate/Components/PcmOsc/tests/PcmOscTestSupport.h"
#include "SubRate/Components/WaveMotionOsc/tests/support/WmssTestFile.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/ComponentSweep.h"
#include "Util/PitchUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;
using namespace Testing::WmssTestFile;

// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// and deletes the environment; this pointer only gives the fixture access to the host's PCM pool.
const auto* const kWaveMotionEnvironment = static_cast<SampleComponentEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SampleComponentEnvironment));

// Sets a parameter as an internal change, so that the tests share one way of writing values and
// need not repeat the change type.
void SetInternal(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Keeps the blocks as members so that a test can look inside them between calls, and so that
// TearDown can return the data's use even when a fatal assertion ends a test early.
class WaveMotion : public ::testing::Test
{
  protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which then
    // finds the zeroed sub-rate block.
    void SetUp() override
    {
        BinaryFileRead reader;
        ASSERT_TRUE(reader.Open(WriteWmss(root.Path() + "/test.wmss").c_str()));
        ASSERT_TRUE(data.ParseFile(reader, {}, nullptr));
        data.SetStatus(PoolObject::StatusLoaded);
        // The tick is global and one test moves it on, so it is put back to a fixed value before
        // every test.
        AudioTick::sCurrent = 1000;
    }
    // Tests may already have called Free themselves; it leaves the data pointer null, so this
    // second call has no use to return.
    void TearDown() override { WaveMotionOsc::Free(&sub); }

    // Starts the voice on cleared blocks, as the expected zeroes and the byte dump depend on that.
    // Clearing also forgets the data pointer, so a test that triggers again must call Free first
    // or the earlier use is never given back.
    void Trigger(ComponentVoice& voice)
    {
        sub = {};
        audio = {};
        pitch = voice.pitch.pitch;
        // The oscillator reads its pitch through this pointer, so a test can change the fixture's
        // copy between calls and be heard without a new trigger.
        sub.pitchSource = &pitch;
        osc.TriggerVoice(voice.data.get(), &sub, &audio, &data);
    }
    // Turns a pointer into its byte distance from the start of the PCM pool, the form in which the
    // audio slice refers to samples. The pointer must lie within the pool and the distance must
    // fit 32 bits.
    int32_t Offset(const void* p) const
    {
        return static_cast<int32_t>(static_cast<const uint8_t*>(p) -
                                    static_cast<const uint8_t*>(kWaveMotionEnvironment->host->GetPcmPool()));
    }

    TempDataRoot root;
    WaveMotionData data;
    // One tick per call, which is the n that later shows up as the one added to the end tick.
    WaveMotionOsc osc{1, "Oscillator"};
    WaveMotionOscSubRateParams sub{};
    WaveMotionOscAudioRateParams audio{};
    int32_t pitch = 0;
};

TEST_F(WaveMotion, ANoteOnBetweenTwoVelocitiesCrossFadesTheirPlayersFromThePcmPool)
{
    // Velocity 96: halfway from 64 to 127 is x = 32/63.
    ComponentVoice voice(60, 96);
    // Compared as a difference, so the test doesn't depend on how many uses the loaded data starts
    // with.
    const int uses = data.GetReferenceCount();
    Trigger(voice);
    EXPECT_EQ(data.GetReferenceCount(), uses + 1);
    EXPECT_EQ(audio.noteOn, 1);
    const double x = 32.0 / 63.0;
    // A gets the rest of the weight, 31/63 or about 515966 in Q20. B gets 32/63 times 10^(-20/40),
    // about 0.5079 x 0.3162, or roughly 168426.
    EXPECT_NEAR(audio.harmonic.playerA.levelQ20, (1 - x) * 1048576, 2);
    // Sound B: -20 half-decibels.
    EXPECT_NEAR(audio.harmonic.playerB.levelQ20, x * std::pow(10.0, -0.5) * 1048576, 2);
    EXPECT_EQ(audio.harmonic.playerA.pcmOffset, Offset(data.GetFrameData()));
    EXPECT_EQ(audio.noise.playerA.pcmOffset, Offset(data.GetNoiseData()));
    // B's noise starts directly after the 100 samples of A's.
    EXPECT_EQ(audio.noise.playerB.pcmOffset, Offset(data.GetNoiseData() + 100));
    EXPECT_EQ(audio.noise.playerA.sampleCount, 100);
    // Noise level 32768/65535 of the sound's.
    EXPECT_NEAR(audio.noise.playerA.levelQ20, (1 - x) * 32768.0 / 65535.0 * 1048576, 2);
    // Key 60 lies nine semitones below the reference note 69.
    EXPECT_EQ(sub.noise.rootPitch, -9 * 65536);
    WaveMotionOsc::Free(&sub);
    EXPECT_EQ(data.GetReferenceCount(), uses);
    EXPECT_EQ(sub.data, nullptr);
}

// With no sound to fade from, B's weight alone shapes the fade towards silence. Here x is 0.5, so
// the harmonic part gets 0.25 and the noise 0.125, the noise falling off faster at low velocities.
TEST_F(WaveMotion, WithoutSoundAPlayerAIsIdleAndBsWeightIsShaped)
{
    // Velocity 32 is below the lowest node: x = 32/64, no sound A.
    ComponentVoice voice(60, 32);
    Trigger(voice);
    EXPECT_EQ(sub.harmonic.playerA.frameList, nullptr);
    // Zero is a valid offset, the start of the pool, so an idle player needs -1 instead.
    EXPECT_EQ(audio.harmonic.playerA.pcmOffset, -1);
    EXPECT_EQ(audio.harmonic.playerA.levelQ20, 0);
    EXPECT_EQ(audio.noise.playerA.pcmOffset, -1);
    EXPECT_EQ(audio.noise.playerA.sampleCount, -1);
    EXPECT_NEAR(audio.harmonic.playerB.levelQ20, 0.25 * 1048576, 2) << "x squared";
    EXPECT_NEAR(audio.noise.playerB.levelQ20, 0.125 * 32768.0 / 65535.0 * 1048576, 2) << "x cubed";
}

// A segment needs two frames, so a list with a single frame gives the player nothing to move
// through.
TEST_F(WaveMotion, AOneFrameSoundStaysIdle)
{
    ComponentVoice voice(72, 127);
    Trigger(voice);
    EXPECT_EQ(sub.harmonic.playerA.frameList, nullptr);
    EXPECT_EQ(audio.harmonic.playerA.pcmOffset, -1);
    EXPECT_EQ(audio.harmonic.playerA.levelQ20, 0);
    // Processing an idle player must neither follow its null frame list nor move the slice.
    osc.ProcessSubRate(voice.data.get(), &sub, &audio);
    EXPECT_EQ(audio.harmonic.playerA.frameIndex, 0u);
    EXPECT_EQ(audio.harmonic.playerA.fraction, 0u);
}

// Each 100 of decay changes the step tenfold: 8192 is 0.125 units per call, -100 makes it 1.25 and
// 100 makes it 0.0125.
TEST_F(WaveMotion, HeldTheDecaySetsTheStepPerCall)
{
    struct Case
    {
        int decay;
        uint32_t step; // Q16
    };
    for (const Case& c : {Case{0, 8192}, Case{-100, 81920}, Case{100, 819}})
    {
        SetInternal(osc.GetHarmonic().GetDecay(), c.decay);
        ComponentVoice voice(60, 127);
        Trigger(voice);
        osc.ProcessSubRate(voice.data.get(), &sub, &audio);
        // The tolerance is a five-hundredth of the step plus one for rounding, 17 for a step of
        // 8192; the second call allows about twice the relative part, as the error adds up.
        EXPECT_NEAR(sub.harmonic.playerA.position, c.step, c.step / 500 + 1) << c.decay;
        osc.ProcessSubRate(voice.data.get(), &sub, &audio);
        EXPECT_NEAR(sub.harmonic.playerA.position, 2 * c.step, c.step / 250 + 1) << c.decay;
        // Needed inside the loop because the next trigger clears the block that records the held
        // use.
        WaveMotionOsc::Free(&sub);
    }
}

TEST_F(WaveMotion, ALargeStepStopsAtTheLastSegmentWhichItCrossesInCappedStepsSettingTheEndTickOnce)
{
    // Released at "Release" -100 without the damper: 10^3 times the base.
    SetInternal(osc.GetHarmonic().GetRelease(), -100);
    SetInternal(osc.GetHarmonic().GetEnableRelativeRelease(), 0);
    ComponentVoice voice(60, 127);
    Trigger(voice);
    osc.Release(voice.data.get(), &sub, &audio);
    auto& player = sub.harmonic.playerA;
    // The last segment runs from 20 to 30, so a tenth of it is one unit, 65536 in Q16.
    EXPECT_EQ(player.maximumStep, 65536u) << "a tenth of the 10-unit last segment";
    // This step would carry the player past unit 20, but a call that starts before the last
    // segment may go no further than its start.
    osc.ProcessSubRate(voice.data.get(), &sub, &audio);
    EXPECT_EQ(player.position, 20u << 16) << "stopped at the last segment's start";
    EXPECT_EQ(player.frameIndex, 2u);
    EXPECT_EQ(audio.harmonic.playerA.frameIndex, 2u);
    EXPECT_EQ(audio.harmonic.playerA.fraction, 0u);
    std::vector<int32_t> endTicks;
    // Calls 1 to 10 move from 21 to 30 one unit at a time; 11 and 12 stay at the end. Their ticks
    // differ, so setting the end tick again would show as 2012 or 2013.
    for (int call = 1; call <= 12; ++call)
    {
        AudioTick::sCurrent = 2000 + call;
        osc.ProcessSubRate(voice.data.get(), &sub, &audio);
        EXPECT_EQ(player.position, std::min(20 + call, 30) * 65536u) << call;
        endTicks.push_back(player.endTick);
    }
    EXPECT_EQ(endTicks.front(), 0);
    EXPECT_EQ(endTicks.back(), 2000 + 10 + 1) << "the call that reached the end, plus n";
    // The index stays on the last segment's first frame, since a following frame is needed to
    // interpolate towards; the full fraction stands for the end.
    EXPECT_EQ(audio.harmonic.playerA.frameIndex, 2u);
    EXPECT_EQ(audio.harmonic.playerA.fraction, 0x7FFFFFFFu) << "at the end: saturated";
}

TEST_F(WaveMotion, TheFractionSaturates)
{
    // Frames at 0, 1 and 30001: the one-unit segment's inverse is 2^31.
    ComponentVoice voice(84, 127);
    Trigger(voice);
    auto& player = sub.harmonic.playerA;
    ASSERT_NE(player.frameList, nullptr);
    player.position = 65535; // just before frame 1
    player.frameIndex = 0;
    // The inverse length and next position are cached per segment, so moving the index by hand
    // requires refreshing them.
    player.UpdateCachedFrameInfo();
    EXPECT_EQ(player.inverseLength, 0x80000000u);
    // A step of zero recomputes the fraction without moving: 65535/65536 of 2^31 is 0x7FFF8000.
    WaveMotionHarmonicOsc::FrameListPlayer::ProcessSubRate(&player, &audio.harmonic.playerA, 1, 0);
    EXPECT_LE(audio.harmonic.playerA.fraction, 0x7FFFFFFFu);
    EXPECT_EQ(audio.harmonic.playerA.fraction, 0x7FFF8000u);
    // 0.1f rounds up: at the end of a 10-unit segment the product passes 2^31.
    WaveMotionOsc::Free(&sub);
    ComponentVoice hard(60, 127);
    Trigger(hard);
    // The reference still names the fixture's player, which the new trigger has refilled. In Q31,
    // 0.1f is 214748368, and ten units of it make 2147483680, 32 above 2^31, so the result must be
    // clamped.
    player.position = player.end;
    player.frameIndex = 2;
    player.UpdateCachedFrameInfo();
    WaveMotionHarmonicOsc::FrameListPlayer::ProcessSubRate(&player, &audio.harmonic.playerA, 1, 0);
    EXPECT_EQ(audio.harmonic.playerA.fraction, 0x7FFFFFFFu);
}

// A fully pressed damper must make note-off inaudible: the frames go on at the held rate and the
// release noise has level zero.
TEST_F(WaveMotion, DamperDownWithHalfDamperKeepsTheHeldRateAndSilencesTheReleaseNoise)
{
    ComponentVoice voice(60, 127);
    voice.patch->GetEnableHalfDamper().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(voice.patch->CanDoHalfDamper());
    // Control change on the first channel, controller 64, the damper pedal. It is sent before the
    // release so that the pedal is already down at note-off.
    voice.data->channel.HandleMidiBytes(0xB0, 64, 127);
    EXPECT_EQ(WaveMotionOsc::GetHalfDamperQ14(voice.data.get()), 16384);
    Trigger(voice);
    osc.ProcessSubRate(voice.data.get(), &sub, &audio);
    const uint32_t held = sub.harmonic.playerA.position;
    osc.Release(voice.data.get(), &sub, &audio);
    EXPECT_EQ(audio.noteOn, 0);
    osc.ProcessSubRate(voice.data.get(), &sub, &audio);
    // Exact equality holds only if the released step is the same as the held one.
    EXPECT_EQ(sub.harmonic.playerA.position, 2 * held);
    EXPECT_EQ(audio.noise.levelQ15, 0);

    // Half-damper depths: 64 gives 4096, 65 4227, 127 16384.
    for (auto [value, depth] :
         {std::pair{64, 4096}, std::pair{65, 4227}, std::pair{127, 16384}, std::pair{0, 0}})
    {
        // The depths fit the square of a pedal position that puts 64 at one half and 127 at one:
        // 65 gives 0.5 + 1/126, squared about 0.258, and times 16384 that is 4227.
        voice.data->channel.HandleMidiBytes(0xB0, 64, static_cast<uint8_t>(value));
        EXPECT_EQ(WaveMotionOsc::GetHalfDamperQ14(voice.data.get()), depth) << value;
    }
    // Without half-damper: 80 is down, 79 up.
    voice.patch->GetEnableHalfDamper().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    voice.data->channel.HandleMidiBytes(0xB0, 64, 80);
    EXPECT_EQ(WaveMotionOsc::GetHalfDamperQ14(voice.data.get()), 16384);
    voice.data->channel.HandleMidiBytes(0xB0, 64, 79);
    EXPECT_EQ(WaveMotionOsc::GetHalfDamperQ14(voice.data.get()), 0);
}

// The note-on velocity stays at 127 throughout, so differences between the cases come from the
// release velocity alone.
TEST_F(WaveMotion, TheReleaseVelocityPicksTheReleaseNoise)
{
    struct Case
    {
        int releaseVelocity;
        int noiseFirst;
        float relativeRelease; // of the note-on sounds at that velocity
    };
    for (const Case& c : {Case{64, 400, 0.6f}, Case{100, 400, 0.6f}, Case{32, 300, 0.4f}})
    {
        ComponentVoice voice(60, 127);
        // Has to be set before Release, which looks up the release sounds with it.
        voice.voice.GetSubRateBlock().common.releaseVelocity = static_cast<uint8_t>(c.releaseVelocity);
        Trigger(voice);
        osc.Release(voice.data.get(), &sub, &audio);
        EXPECT_EQ(audio.noise.playerA.pcmOffset, Offset(data.GetNoiseData() + c.noiseFirst))
            << c.releaseVelocity;
        EXPECT_FLOAT_EQ(sub.harmonic.relativeRelease, c.relativeRelease);
        WaveMotionOsc::Free(&sub);
    }
}

TEST_F(WaveMotion, HammerWidthRaisesTheAttackNoiseAndTheNoisePitchIsClamped)
{
    ComponentVoice voice(60, 127);
    Trigger(voice);
    osc.ProcessSubRate(voice.data.get(), &sub, &audio);
    EXPECT_EQ(audio.noise.freqScaleQ24, 1u << 24) << "the sample's own key";
    // 80 % attack level: Q14 doubled.
    EXPECT_EQ(audio.noise.levelQ15, 26214);
    // Full hammer width raises the attack noise by 24 semitones.
    SetInternal(osc.GetNoise().GetHammerWidth(), 100);
    osc.ProcessSubRate(voice.data.get(), &sub, &audio);
    EXPECT_EQ(audio.noise.freqScaleQ24, PitchUtil::ConvertPitchQ16ToFreqScaleQ24(24 * 65536));
    struct Case
    {
        int32_t pitch;
        int32_t expected;
    };
    // The noise pitch is the voice pitch less the root, plus the hammer width. 60 + 9 + 24 = 93 is
    // held to 36, and -200 + 9 + 24 = -167 is held to -128.
    for (const Case& c : {Case{60 * 65536, 36 * 65536}, Case{-200 * 65536, -128 * 65536}})
    {
        pitch = c.pitch;
        osc.ProcessSubRate(voice.data.get(), &sub, &audio);
        EXPECT_EQ(audio.noise.freqScaleQ24, PitchUtil::ConvertPitchQ16ToFreqScaleQ24(c.expected)) << c.pitch;
    }
}

TEST_F(WaveMotion, IndicesPastTheDataLeaveThePlayersSilent)
{
    WaveMotionHarmonicOsc::SubRate::FrameListPlayer player{};
    WaveMotionHarmonicOsc::Audio::FrameListPlayer slice{};
    // Covers the "no sound" value, the first index past the end and one far beyond it.
    for (int sound : {-1, static_cast<int>(kSoundCount), 1000})
    {
        WaveMotionHarmonicOsc::FrameListPlayer::Initialize(&player, &slice, 1, &data, sound, 1.0);
        EXPECT_EQ(slice.pcmOffset, -1);
        EXPECT_EQ(player.frameList, nullptr);
        WaveMotionNoiseOsc::Audio::SamplePlayer noise{};
        WaveMotionNoiseOsc::SamplePlayer::SetNoiseData(&noise, &data, sound, 1.0);
        EXPECT_EQ(noise.sampleCount, -1);
    }
    // Without data nothing plays and Free has nothing to give back.
    ComponentVoice voice(60, 127);
    sub = {};
    sub.pitchSource = &pitch;
    // Called directly because Trigger always passes the fixture's data. The slice starts zeroed,
    // so the -1 offsets below must have been written by this call.
    osc.TriggerVoice(voice.data.get(), &sub, &audio, nullptr);
    EXPECT_EQ(audio.harmonic.playerA.pcmOffset, -1);
    EXPECT_EQ(audio.noise.playerB.pcmOffset, -1);
    // Nothing is checked afterwards; it is enough that both calls get through without data to
    // read.
    osc.Release(voice.data.get(), &sub, &audio);
    osc.ProcessSubRate(voice.data.get(), &sub, &audio);
}

// Checks the stored bytes twice, once through protoc with the schema file, which doesn't rely on
// Recall, and once by recalling them into a second oscillator.
TEST_F(WaveMotion, StoredFormDecodesWithProtocAndRecallsWhole)
{
    SetInternal(osc.GetHarmonic().GetDecay(), -40);
    SetInternal(osc.GetHarmonic().GetEnableRelativeRelease(), 0);
    SetInternal(osc.GetNoise().GetAttackBrightness(), 65);
    SetInternal(osc.GetNoise().GetHammerWidth(), 30);
    TavuProtocolMessage::WaveMotionOsc message;
    osc.Store(message);
    const std::string text =
        DecodeWithProtoc("TavuProtocolMessage.WaveMotionOsc",
                         "SubRate/Components/WaveMotionOsc/WaveMotionOsc.proto", message.SerializeAsString());
    // The "6.5" is the brightness of 65, which is stored in decibels while the parameter counts
    // tenths.
    for (const char* field : {"harmonic_osc {", "level_percent {", "decay {", "enable_relative_release {",
                              "noise_osc {", "attack_brightness_db {", "hammer_width {", "6.5"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
    WaveMotionOsc copy(1, "Copy");
    copy.Recall(message);
    EXPECT_EQ(copy.GetHarmonic().GetDecay().GetInt(), -40);
    EXPECT_EQ(copy.GetHarmonic().GetEnableRelativeRelease().GetInt(), 0);
    EXPECT_EQ(copy.GetNoise().GetAttackBrightness().GetInt(), 65);
    EXPECT_EQ(copy.GetNoise().GetHammerWidth().GetInt(), 30);
    // Absent fields recall the message's defaults, not the parameters'.
    copy.Recall(TavuProtocolMessage::WaveMotionOsc());
    EXPECT_EQ(copy.GetHarmonic().GetLevel().GetInt(), 0);
    EXPECT_EQ(copy.GetHarmonic().GetEnableRelativeRelease().GetInt(), 0);
    EXPECT_EQ(copy.GetNoise().GetHammerWidth().GetInt(), 0);
    // Pins the order and names of the children: harmonic part first, noise part second.
    EXPECT_STREQ(copy.GetMutableChildObject(0)->GetName(), "Harmonic Sound");
    EXPECT_STREQ(copy.GetMutableChildObject(1)->GetName(), "Attack & Release Noises");
}

TEST_F(WaveMotion, EveryParameterAtMinimumDefaultAndMaximumKeepsTheSliceInRange)
{
    // The callback runs once for each value the sweep sets and plays a whole note with it, 20
    // calls held and 20 released. Velocity 96 makes both players of each pair sound.
    const std::size_t swept = SweepEveryParameter(
        {&osc},
        [&](const char* name, int value)
        {
            ComponentVoice voice(60, 96);
            Trigger(voice);
            for (int call = 0; call < 40; ++call)
            {
                if (call == 20)
                    osc.Release(voice.data.get(), &sub, &audio);
                osc.ProcessSubRate(voice.data.get(), &sub, &audio);
                // The level is a signed 16-bit Q15 value, so a result of 32768 would wrap to a
                // negative number and be caught here.
                ASSERT_GE(audio.harmonic.levelQ15, 0) << name << " = " << value;
                ASSERT_GE(audio.noise.levelQ15, 0) << name << " = " << value;
                ASSERT_LE(audio.harmonic.playerA.fraction, 0x7FFFFFFFu) << name << " = " << value;
                ASSERT_LE(audio.harmonic.playerB.fraction, 0x7FFFFFFFu) << name << " = " << value;
                ASSERT_LE(sub.harmonic.playerA.position, sub.harmonic.playerA.end) << name << " = " << value;
                // 36 semitones is the noise pitch's upper limit.
                ASSERT_LE(audio.noise.freqScaleQ24, PitchUtil::ConvertPitchQ16ToFreqScaleQ24(36 * 65536));
            }
            WaveMotionOsc::Free(&sub);
        });
    // Four parameters in each part; a new one changes this count and has to be added here.
    EXPECT_EQ(swept, 8u);
}

// Finds the stored text beside this source by cutting the path at its last slash, so __FILE__ has
// to contain a forward slash.
std::string GoldenPath(const char* name)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

// A note held for 30 calls and released with the "Release" macro up, the
// attack EQ brightened; PCM offsets left out, as they follow the heap.
TEST_F(WaveMotion, SlicesMatchTheReviewedOnes)
{
    SetInternal(osc.GetNoise().GetAttackBrightness(), 60);
    SetInternal(osc.GetHarmonic().GetDecay(), 20);
    ComponentVoice voice(60, 90);
    MacroModifiers macros;
    auto& release = macros.GetMacro(MacroModifiers::Release);
    // A quarter of the macro's top value, so that the release rate is altered but not at its
    // extreme.
    SetInternal(release, release.GetParameterDescriptor()->GetMaxValue() / 4);
    release.CalculateCurrentValue(nullptr);
    voice.data->modifiers.macroModifiers = &macros;
    voice.voice.GetSubRateBlock().common.releaseVelocity = 50;
    Trigger(voice);
    std::string dump;
    char line[64];
    for (int call = 0; call < 60; ++call)
    {
        if (call == 30)
            osc.Release(voice.data.get(), &sub, &audio);
        osc.ProcessSubRate(voice.data.get(), &sub, &audio);
        // The offsets are masked in a copy, as the live slice must keep its real ones for the
        // following calls.
        WaveMotionOscAudioRateParams slice = audio;
        for (int32_t* offset : {&slice.harmonic.playerA.pcmOffset, &slice.harmonic.playerB.pcmOffset,
                                &slice.noise.playerA.pcmOffset, &slice.noise.playerB.pcmOffset})
            *offset = *offset == -1 ? -1 : 0;
        std::snprintf(line, sizeof line, "%d", call);
        dump += line;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&slice);
        // Dumps all 92 bytes in memory order, the unused ones included, so a change of layout or
        // byte order alters the text as much as a change of sound does.
        for (std::size_t i = 0; i < sizeof slice; ++i)
        {
            std::snprintf(line, sizeof line, " %02x", bytes[i]);
            dump += line;
        }
        dump += "\n";
    }
    MatchesComponentGolden(GoldenPath("WaveMotionOscSlices.txt"), dump);
}
} // namespace
} // namespace Quorvane
