// The piano's voices played through a track against the DSP stand-in, read
// back from the ring blocks the stand-in takes (voice bytes 32 to 287, patch
// bytes 24 to 103).
#include "SubRate/VoiceModels/VLD1/tests/PianoWithDspFixture.h"

#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "Util/tests/support/HeapCallCounter.h"
#include "platform/DspProgram/DspProgramStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace Quorvane
{
namespace
{
using Testing::SetTestValue;

// 1.0 in Q30, the format of the resonance scale at voice byte 284.
constexpr int32_t kPianoQ30One = 1 << 30;

class PianoVoiceBlocks : public Testing::PianoWithDspFixture
{
  protected:
    // The Q15 level a one-shot layer's oscillator writes for a gain and velocity.
    int16_t ExpectedLevel(MultiSampleSet& set, int note, int velocity, int gain)
    {
        // Repeats the level calculation through the set's first velocity zone and the key zone of
        // the note. The product is formed in 64 bits, shifted down by 16 and capped at 0x7FFF, so
        // that a loud result saturates instead of wrapping when it is narrowed to 16 bits.
        MultiSampleSetVelocityZone* zone = set.GetVelocityZone(0);
        const MultiSampleKeyZoneBase* key = zone->GetSelectedMultiSample()->GetZoneForNote(note);
        return static_cast<int16_t>(std::min<int64_t>(
            (int64_t{gain} * zone->CalcLevelCoeff(velocity, key->GetRelativeLevel(0))) >> 16, 0x7FFF));
    }
};

TEST_F(PianoVoiceBlocks, AStruckKeyWritesItsOscillatorsFilterAndLevels)
{
    Voice* voice = Strike(60, 100);
    ASSERT_NE(voice, nullptr);
    // Bytes 274 and 275 mark a resonance voice and a released key. Bytes 276 to 279 are the play
    // flags of the four oscillators in block order: piano, damper resonance, note release,
    // mechanical noise.
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 274), 0);
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 275), 0);
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 276), 1) << "the piano oscillator plays";
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 277), 1) << "and the damper resonance";
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 278), 0);
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 279), 0);
    EXPECT_EQ(VoiceByte<uint64_t>(voice, 266), 0u) << "no pan for a struck key";
    EXPECT_EQ(VoiceByte<int32_t>(voice, 256), 131068) << "cutoff 100 %, lid 100 %, table 0";
    EXPECT_EQ(VoiceByte<int32_t>(voice, 284), kPianoQ30One);
    EXPECT_GT(VoiceByte<int16_t>(voice, 280), 0);
    EXPECT_EQ(VoiceByte<int16_t>(voice, 260), 32767) << "the fade level";
    // Pitches are 16.16 semitones relative to A4, which is key 69, so key 60 gives 60 - 69 = -9.
    EXPECT_EQ(StateOf(voice).keyPitch, -9 * 65536);
}

TEST_F(PianoVoiceBlocks, AResonanceVoicePlaysOnlyThePianoOscillatorWithItsPan)
{
    SetTestValue(piano->GetStringResonance(), 1);
    // Lowering the last damped key to 88 leaves 91 and 96 without dampers, so striking 60 can set
    // them sounding as resonance voices.
    SetTestValue(piano->GetPianoType().GetLastNoteWithDamper(), 88);
    Ticks(12);
    Voice* struck = Strike(60, 100);
    ASSERT_NE(struck, nullptr);
    std::vector<Voice*> resonance;
    for (int note : {91, 96})
    {
        Voice* voice = VoiceOf(note, true);
        ASSERT_NE(voice, nullptr) << note;
        resonance.push_back(voice);
    }
    // The same conditions have to hold both while the struck key is down and after its release, so
    // they are kept in one place. The pan bytes are only required to be nonzero, because a
    // resonance voice has a pan where a struck key has none.
    const auto check = [&](const char* when)
    {
        for (Voice* voice : resonance)
        {
            EXPECT_EQ(VoiceByte<uint8_t>(voice, 274), 1) << when;
            EXPECT_NE(VoiceByte<uint64_t>(voice, 266), 0u) << when;
            for (std::size_t offset : {277u, 278u, 279u})
                EXPECT_EQ(VoiceByte<uint8_t>(voice, offset), 0) << when << " byte " << offset;
        }
    };
    check("sounding");
    Keyboard(0x80, 60, 64);
    for (int i = 0; i < 24; ++i)
    {
        Tick();
        // Once either note has no resonance voice, the pointers collected above may no longer
        // stand for these notes, so checking stops.
        if (VoiceOf(91, true) == nullptr || VoiceOf(96, true) == nullptr)
            break;
        check("after the key release");
    }
}

TEST_F(PianoVoiceBlocks, AKeyHeldByItsDamperStartsTheMechanicalNoiseOnly)
{
    // Keys above "Last Note With Damper" (91) have no damper: they hold.
    Voice* voice = Strike(100, 100);
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(voice->ShouldHold());
    Keyboard(0x80, 100, 64);
    Ticks(2);
    // The release is registered in byte 275 and starts the mechanical noise, yet the voice state
    // stays Sounding because no damper falls on the string.
    EXPECT_EQ(voice->GetState(), Voice::Sounding);
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 275), 1);
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 278), 1) << "the mechanical noise";
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 279), 0) << "no note release";
    // Release velocity 64: velocity 127 at level 16383.
    EXPECT_EQ(StateOf(voice).mechanicalNoiseOsc.velocity, 127);
    // Oscillator areas are 56 bytes each from voice byte 32, so the fourth, the mechanical noise,
    // begins at 32 + 3 x 56 = 200. Its level word lies 48 bytes in.
    EXPECT_EQ(
        VoiceByte<int16_t>(voice, 200 + 48),
        ExpectedLevel(piano->GetPianoType().GetMechanicalNoiseOsc().GetMultiSampleSet(), 100, 127, 16383));
}

// One released key: the level the DSP reports, the patch volume, and the note-release velocity
// that should follow from them.
struct NoteReleaseCase
{
    // Q15, so 8192 stands for 0.25 of full scale.
    uint16_t estimate;
    int volume; // tenths of a dB; -850 is silence
    int velocity;
    bool plays;
};

class PianoNoteRelease : public PianoVoiceBlocks, public ::testing::WithParamInterface<NoteReleaseCase>
{
};

// The expected velocity is the estimate divided by the volume gain, times 254, rounded, with 127
// as the top. For 8192 at -3 dB that is 0.25 / 0.708 = 0.353, and 0.353 x 254 + 0.5 floors to 90.
TEST_P(PianoNoteRelease, VelocityFollowsTheLevelEstimateAgainstTheVolume)
{
    const NoteReleaseCase& c = GetParam();
    SetTestValue(piano->GetVolume(), c.volume);
    Voice* voice = Strike(64, 100);
    ASSERT_NE(voice, nullptr);
    // The level must be reported before the key goes up, since the release velocity is worked out
    // from the estimate at that moment. The two ticks let the report reach the host first.
    ASSERT_TRUE(Platform::DspLinkControl::SetVoiceLevel(voice->GetVoiceNumber(), 3, c.estimate));
    Ticks(2);
    Keyboard(0x80, 64, 30);
    Tick();
    EXPECT_EQ(StateOf(voice).noteReleaseOsc.velocity, c.velocity);
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 279), c.plays ? 1 : 0);
    // The level word is compared only when the layer plays; at silent volume just the velocity and
    // the play flag are fixed.
    if (c.plays)
        EXPECT_EQ(VoiceByte<int16_t>(voice, 144 + 48),
                  ExpectedLevel(piano->GetPianoType().GetNoteReleaseOsc().GetMultiSampleSet(), 64, c.velocity,
                                c.estimate))
            << "level = trim (0 dB) x estimate";
}

INSTANTIATE_TEST_SUITE_P(Estimates, PianoNoteRelease,
                         ::testing::Values(NoteReleaseCase{20000, 0, 127, true}, // above half the volume
                                           NoteReleaseCase{8192, 0, 64, true},   // 0.25 x 254 + 0.5
                                           NoteReleaseCase{8192, -30, 90, true},
                                           NoteReleaseCase{20000, -850, 0, false})); // no 0/0

TEST_F(PianoVoiceBlocks, AKeyReleasedBeforeTheDspReportsItsVoiceStartsNoNoteRelease)
{
    Keyboard(0x90, 64, 100);
    Tick();
    Voice* voice = VoiceOf(64);
    ASSERT_NE(voice, nullptr);
    Keyboard(0x80, 64, 30);
    // The release is handled in a tick that the DSP takes no part in, so the host has to start its
    // noises without any status for this voice.
    TickWithoutDsp();
    EXPECT_EQ(voice->GetAudioRateStatus(), nullptr) << "no status with the voice's stamp yet";
    EXPECT_EQ(StateOf(voice).noteReleaseOsc.velocity, 0);
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 279), 0) << "estimate 0: velocity 0 plays no layer";
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 278), 1) << "the mechanical noise needs no status";
}

// One pedal pattern: the number of full down-and-up presses before a last press that is held, and
// the Q30 scale expected at the end.
struct RepedalCase
{
    bool damperResonance;
    int presses;
    int32_t scale;
};

class PianoRepedal : public PianoVoiceBlocks, public ::testing::WithParamInterface<RepedalCase>
{
};

TEST_P(PianoRepedal, EachPressOfTheDamperScalesTheResonance)
{
    const RepedalCase& c = GetParam();
    SetTestValue(piano->GetDamperResonance(), c.damperResonance ? 1 : 0);
    Voice* voice = Strike(60, 100);
    ASSERT_NE(voice, nullptr);
    // Every completed press halves the scale once, and so does the held press after the loop. One
    // completed press therefore ends at 0.5 x 0.5 = 0.25, and none at 0.5. With damper resonance
    // off the scale stays at 1.0 however the pedal moves.
    for (int i = 0; i < c.presses; ++i)
    {
        Damper(127);
        Ticks(24);
        Damper(0);
        Ticks(13);
    }
    Damper(127);
    Ticks(13);
    EXPECT_EQ(VoiceByte<int32_t>(voice, 284), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Presses, PianoRepedal,
                         ::testing::Values(RepedalCase{true, 0, kPianoQ30One / 2}, // held down: once
                                           RepedalCase{true, 1, kPianoQ30One / 4}, // 0.5 x 0.5
                                           RepedalCase{false, 1, kPianoQ30One}));  // off: 1.0

TEST_F(PianoVoiceBlocks, ThePitchTableMovesAKeyBySemitones)
{
    // 10000 table units are one semitone. Key 60 moves from -9 to -8, and key 62 from -7 down by
    // half a semitone to -7.5, which is -7 x 65536 - 32768.
    SetTestValue(piano->GetPitchNoteTable().GetEntry(60), 10000);
    SetTestValue(piano->GetPitchNoteTable().GetEntry(62), -5000);
    Ticks(12);
    Voice* raised = Strike(60, 100);
    Voice* lowered = Strike(62, 100);
    ASSERT_NE(raised, nullptr);
    ASSERT_NE(lowered, nullptr);
    EXPECT_EQ(StateOf(raised).pitch.pitch, -8 * 65536);
    EXPECT_EQ(StateOf(lowered).pitch.pitch, -7 * 65536 - 32768);
}

TEST_F(PianoVoiceBlocks, AStolenVoiceFadesAtOnceAndEnds)
{
    Voice* voice = Strike(60, 100);
    ASSERT_NE(voice, nullptr);
    // The number is kept from before the steal so that the working block can be read by index
    // afterwards. No tick runs between the steal and the reads, so the zero fade and the stolen
    // flag must be written by the steal itself.
    const int number = voice->GetVoiceNumber();
    VoicePool::mInstance.Steal(voice->GetCluster());
    const auto* block = reinterpret_cast<const uint8_t*>(&host->GetWorkingParams().voices[number]);
    int16_t fade;
    std::memcpy(&fade, block + 260, sizeof fade);
    EXPECT_EQ(fade, 0);
    EXPECT_EQ(block[265], 1) << "the stolen flag";
    // The fade has to lead to the voice being freed within a bounded number of ticks; the bound
    // keeps a voice that never ends from hanging the test.
    for (int i = 0; i < 30 && !PianoVoices().empty(); ++i)
        Tick();
    EXPECT_TRUE(PianoVoices().empty());
}

TEST_F(PianoVoiceBlocks, AReleasedVoiceEndsWhenItsNoisesAndEnvelopeHaveEnded)
{
    // Switching off the note release and setting the envelope's release time to zero leaves the
    // mechanical noise as the one thing that can keep the voice alive.
    SetTestValue(piano->GetNoteRelease(), 0);
    SetTestValue(piano->GetPianoType().GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 0);
    Voice* voice = Strike(60, 100);
    ASSERT_NE(voice, nullptr);
    Keyboard(0x80, 60, 64);
    Ticks(30);
    ASSERT_EQ(VoiceOf(60), voice) << "the mechanical noise still plays";
    EXPECT_EQ(VoiceByte<uint8_t>(voice, 278), 1);
    // The one-shot's play position reaches its end (1000 frames).
    ASSERT_TRUE(Platform::DspLinkControl::SetVoiceModelStatus(voice->GetVoiceNumber(), 6, 1000));
    for (int i = 0; i < 30 && VoiceOf(60) != nullptr; ++i)
        Tick();
    EXPECT_EQ(VoiceOf(60), nullptr);
}

// As on a PC run: the DSP plays the samples itself and reports where they
// are, so the released key's mechanical noise plays out and its voice ends.
TEST_F(PianoVoiceBlocks, ADspPlayingTheSamplesEndsAReleasedVoiceOnceItsNoiseHasPlayedOut)
{
    // With playback on, the sample positions come from the DSP itself, so unlike the test above
    // this one never sets a model status by hand.
    ASSERT_TRUE(Platform::DspLinkControl::SetVoicePlayback(true));
    SetTestValue(piano->GetNoteRelease(), 0);
    SetTestValue(piano->GetPianoType().GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 0);
    Voice* voice = Strike(60, 100);
    ASSERT_NE(voice, nullptr);
    // Reads one 32-bit play position from the voice's status, and gives 0 while there is no status
    // to read.
    const auto position = [voice](int word)
    {
        const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
        uint32_t value = 0;
        if (status != nullptr)
            std::memcpy(&value, status->modelStatus + 4 * word, sizeof value);
        return value;
    };
    const uint32_t before = position(VLD1StatusPiano);
    Ticks(20);
    EXPECT_GT(position(VLD1StatusPiano), before) << "the looping piano sample plays on";
    // The word 28 bytes into an oscillator's area is its sample length. A position beyond it shows
    // that the count runs on through the loop instead of starting again.
    EXPECT_GT(position(VLD1StatusPiano), VoiceByte<uint32_t>(voice, 32 + 28)) << "round its loop";
    Keyboard(0x80, 60, 64);
    Tick();
    ASSERT_EQ(VoiceByte<uint8_t>(voice, 278), 1) << "the mechanical noise starts";
    // The length is taken while the voice is still alive, because the voice is expected to be gone
    // by the time it is compared.
    const uint32_t length = VoiceByte<uint32_t>(voice, 200 + 28);
    uint32_t furthest = 0;
    for (int i = 0; i < 120 && VoiceOf(60) == voice; ++i)
    {
        // The position is read before each tick, since that tick may end the voice. The last
        // position seen must equal the length exactly, so a one-shot's count stops there and does
        // not run past it.
        furthest = std::max(furthest, position(VLD1StatusMechanicalNoise));
        Tick();
    }
    EXPECT_EQ(VoiceOf(60), nullptr) << "the voice ends";
    EXPECT_EQ(furthest, length) << "the one-shot stops at its end";
}

// The peak a piano voice's block asks of the DSP, Q15: the struck string
// and its resonance under the current level word and the fade, the two
// noises under the fade alone, each player silent once a one-shot has played
// out (its reported position at its length).
int32_t PianoBlockPeak(const uint8_t* block, const VoiceAudioRateStatus* status)
{
    // Negative words count as silence, so they cannot lower the sum of the other players.
    const auto word16 = [block](std::size_t offset)
    {
        int16_t value;
        std::memcpy(&value, block + offset, sizeof value);
        return std::max<int32_t>(value, 0);
    };
    const auto word32 = [block](std::size_t offset)
    {
        int32_t value;
        std::memcpy(&value, block + offset, sizeof value);
        return value;
    };
    const int32_t fade = word16(260);
    const int32_t struck = (word16(282) * fade) >> 15;
    // The gains are in oscillator order: piano, damper resonance, note release, mechanical noise.
    // The resonance takes the struck string's gain times the Q30 scale, so a scale of 1 << 29
    // halves it; the product needs 64 bits before the shift.
    const int32_t gains[4] = {struck, static_cast<int32_t>((int64_t{struck} * word32(284)) >> 30), fade,
                              fade};
    int64_t sum = 0;
    for (std::size_t osc = 0; osc < 4; ++osc)
    {
        const std::size_t at = 32 + 56 * osc;
        // The address word holds a marker value when the oscillator has nothing to play, so its
        // level words must not be counted.
        if (word32(at + 16) == PcmOscAudioRateParams::kSilent)
            continue;
        uint32_t position = 0;
        if (status != nullptr)
            std::memcpy(&position, status->modelStatus + 4 * osc, sizeof position);
        // A zero at offset 32 means the sample does not loop, and only then does reaching the
        // length silence it. A looping sample's position passes its length while it still sounds.
        // Without a status the position stays 0, so a one-shot that has just started counts.
        if (word32(at + 32) == 0 && position >= static_cast<uint32_t>(word32(at + 28)))
            continue;
        // The larger of the two level words stands for the player's peak, scaled by its Q15 gain.
        // The sum over the players is kept in 64 bits and capped at 32767 at the end.
        sum += (int64_t{std::max(word16(at + 48), word16(at + 50))} * gains[osc]) >> 15;
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, 32767));
}

// As on a PC run, the DSP reports each piano voice's level from what it
// plays, ramping across the frame from the level of the frame before; a
// released key's note-release sample starts from that level, plays out and
// ends, and so does the voice.
TEST_F(PianoVoiceBlocks, ADspPlayingTheSamplesReportsTheLevelsFromWhichAReleasedKeyStartsItsReleaseSample)
{
    ASSERT_TRUE(Platform::DspLinkControl::SetVoicePlayback(true));
    SetTestValue(piano->GetVolume(), 0);
    Voice* voice = Strike(60, 100);
    ASSERT_NE(voice, nullptr);
    // The peak of the voice block the DSP rendered last: the ring block of
    // the tick it took last, which may lag the newest.
    const auto renderedPeak = [&]
    {
        // The statistics file names the tick of the last block rendered, and the ring is searched
        // for the block with that tick. Taking the newest ring block instead could compare the
        // reported levels with a block not yet played.
        Platform::DspProgramStats stats{};
        std::ifstream file(Platform::DspProgramStatsPath(), std::ios::binary);
        file.read(reinterpret_cast<char*>(&stats), sizeof stats);
        const DspSharedMem* shared = host->GetSharedMem();
        for (const AudioRateParams& block : shared->ring)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
            uint32_t tick;
            std::memcpy(&tick, bytes + 85448, sizeof tick);
            if (tick == static_cast<uint32_t>(stats.lastBlockTick))
                return PianoBlockPeak(bytes + VoiceOffset(voice), voice->GetAudioRateStatus());
        }
        ADD_FAILURE() << "no ring block of tick " << stats.lastBlockTick;
        return 0;
    };
    // The sixteen level words climb in equal steps from the previous frame's peak and land on the
    // new one in the last word. From 0 to 1600, word 0 is 100 and word 15 is 1600.
    const auto levelsOf = [&](int32_t before, int32_t after, const char* when)
    {
        const VoiceAudioRateStatus* status = voice->GetAudioRateStatus();
        ASSERT_NE(status, nullptr) << when;
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(status->levels[k], before + (after - before) * (k + 1) / 16) << when << " word " << k;
    };
    // The first peak only gives the ramp its starting point. From here on each tick's peak becomes
    // the start of the next ramp, so no tick may pass without updating the level.
    Tick();
    int32_t level = renderedPeak();
    EXPECT_GT(level, 0) << "the struck string sounds";
    for (int i = 0; i < 6; ++i)
    {
        Tick();
        const int32_t now = renderedPeak();
        levelsOf(level, now, "held");
        level = now;
    }
    // The host reads the levels of the frame rendered just before the key
    // release.
    Keyboard(0x80, 60, 64);
    Tick();
    const int32_t held = renderedPeak();
    levelsOf(level, held, "at the release");
    level = held;
    const uint16_t estimate = voice->GetAudioRateStatus()->GetVoiceLevelEstimateQ15();
    // The estimate has to match the peak at which the last ramp ended, which ties the host's
    // reading to the frame just before the release.
    ASSERT_EQ(estimate, held);
    ASSERT_EQ(VoiceByte<uint8_t>(voice, 279), 1) << "the note-release sample starts";
    // The volume was set to 0 dB, so the ratio needs no division by a volume gain. Above half
    // scale the velocity is 127; below it, 254 times the ratio is rounded to the nearest whole
    // number.
    const float ratio = static_cast<float>(estimate) / 32768.0f;
    const int velocity = ratio > 0.5f ? 127 : static_cast<int>(std::floor(ratio * 127.0f * 2.0f + 0.5f));
    EXPECT_GT(velocity, 0);
    EXPECT_EQ(StateOf(voice).noteReleaseOsc.velocity, velocity);
    EXPECT_EQ(
        VoiceByte<int16_t>(voice, 144 + 48),
        ExpectedLevel(piano->GetPianoType().GetNoteReleaseOsc().GetMultiSampleSet(), 60, velocity, estimate))
        << "from the reported level";
    const uint32_t length = VoiceByte<uint32_t>(voice, 144 + 28);
    uint32_t furthest = 0;
    bool ended = false;
    for (int i = 0; i < 400 && VoiceOf(60) == voice; ++i)
    {
        Tick();
        // The tick may have freed the voice, so it is looked up again before its status and block
        // are read.
        if (VoiceOf(60) != voice)
            break;
        uint32_t position;
        std::memcpy(&position, voice->GetAudioRateStatus()->modelStatus + 4 * VLD1StatusNoteRelease,
                    sizeof position);
        // The flag may stay set for a moment after the position reaches the length, so the flag
        // being cleared is only noted, not demanded at once. It must be seen cleared while the
        // voice is still there.
        furthest = std::max(furthest, position);
        // It plays until the DSP reports it played out; the host ends it at
        // the voice's next step after that.
        if (position < length)
            EXPECT_EQ(VoiceByte<uint8_t>(voice, 279), 1) << "at frame " << position;
        else
            ended = ended || VoiceByte<uint8_t>(voice, 279) == 0;
        const int32_t now = renderedPeak();
        levelsOf(level, now, "released");
        level = now;
    }
    EXPECT_EQ(furthest, length) << "the release sample plays to its end";
    EXPECT_TRUE(ended) << "and ends while the voice still sounds";
    EXPECT_EQ(VoiceOf(60), nullptr) << "the voice ends";
}

TEST_F(PianoVoiceBlocks, SoundingAllocatesNothing)
{
    SetTestValue(piano->GetStringResonance(), 1);
    for (int note : {48, 52, 55, 60, 64, 67})
        Keyboard(0x90, note, 100);
    // The keys are struck and the pedal goes down before counting starts, so the count covers only
    // the 240 ticks of sustained sound with string and damper resonance in use.
    Ticks(14);
    Damper(127);
    Testing::StartCountingHeapCalls();
    Ticks(240);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}

// Chords, the pedal down and up, key releases, a steal and the end of the
// released notes once their noises have played out: the piano voices'
// areas and the patch area that changed on each tick. Sample addresses depend on the heap: only whether they
// play is kept.
TEST_F(PianoVoiceBlocks, GoldenBlocksOfAScenario)
{
    // These settings give the scenario something to record beyond defaults: resonance voices on
    // undamped keys, a short envelope release, a partly closed lid and a lowered filter for key
    // 64.
    SetTestValue(piano->GetStringResonance(), 1);
    SetTestValue(piano->GetPianoType().GetLastNoteWithDamper(), 88);
    SetTestValue(piano->GetPianoType().GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 10);
    SetTestValue(piano->GetLidPosition(), 60);
    SetTestValue(piano->GetFilterFrequencyNoteTable().GetEntry(64), -2500);
    Ticks(12);
    std::string dump;
    // Holds the text of each area from the tick before, so that the dump lists changes only.
    std::map<std::string, std::string> last;
    const auto hex = [](const uint8_t* bytes, std::size_t count)
    {
        std::string out;
        char digits[3];
        for (std::size_t i = 0; i < count; ++i)
        {
            std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
            out += digits;
        }
        return out;
    };
    // Each tick lists the areas that changed since the tick before, and the
    // voices that ended.
    const auto record = [&](int tick)
    {
        const DspSharedMem* shared = host->GetSharedMem();
        // Adding 3 modulo 4 steps back one slot in the ring without going below zero: a counter of
        // 5 gives slot 0, and a counter of 4 gives slot 3.
        const AudioRateParams& block = shared->ring[(shared->writeCounter + 3) % 4];
        std::map<std::string, std::string> now;
        now["patch"] = hex(block.patches[piano->GetPatchSlot()].patchArea, 80);
        for (Voice* voice : PianoVoices())
        {
            // The model area is voice bytes 32 to 287, so offsets in this copy are 32 lower than
            // those given to VoiceByte, and the oscillators start at 0, 56, 112 and 168.
            uint8_t area[256];
            std::memcpy(area, block.voices[voice->GetVoiceNumber()].modelArea, sizeof area);
            for (std::size_t osc = 0; osc < 4; ++osc)
            {
                int32_t address;
                std::memcpy(&address, area + 56 * osc + 16, sizeof address);
                // The address is reduced to -1 for silent and 0 for playing, in the copy only, so
                // the ring block itself stays untouched.
                address = address == PcmOscAudioRateParams::kSilent ? -1 : 0;
                std::memcpy(area + 56 * osc + 16, &address, sizeof address);
            }
            char label[48];
            // The label is built from the note and a mark for resonance voices, not from the voice
            // number, so the text does not depend on which voice the pool handed out.
            std::snprintf(label, sizeof label, "voice n%d%s", voice->GetNoteNumber(),
                          piano->IsSympatheticResonanceVoice(voice) ? "r" : "");
            now[label] =
                "s" + std::to_string(static_cast<int>(voice->GetState())) + " " + hex(area, sizeof area);
        }
        // The map is ordered by label, which keeps the lines of a tick in the same order on every
        // run.
        for (const auto& [label, text] : now)
        {
            auto before = last.find(label);
            if (before == last.end() || before->second != text)
                dump += std::to_string(tick) + " " + label + " " + text + "\n";
        }
        // Must run before the old map is replaced, since a voice that ended is found only by its
        // label being absent from the new one.
        for (const auto& [label, text] : last)
            if (now.find(label) == now.end())
                dump += std::to_string(tick) + " " + label + " ended\n";
        last = std::move(now);
    };
    // Events are sent before the tick of the same number, so their first effects are recorded
    // under that number.
    for (int tick = 0; tick < 220; ++tick)
    {
        switch (tick)
        {
        case 0:
            for (int note : {48, 55, 64})
                Keyboard(0x90, note, 90);
            break;
        case 20:
            Damper(127);
            break;
        case 30:
            // The pedal is still down here, so these releases come under a held damper; it is
            // lifted at tick 55.
            for (int note : {48, 55, 64})
                Keyboard(0x80, note, 64);
            break;
        case 40:
            Keyboard(0x90, 67, 40);
            Keyboard(0x90, 100, 120);
            break;
        case 55:
            Damper(0);
            break;
        case 60:
            Keyboard(0x80, 100, 20);
            break;
        case 70:
            // The steal is skipped if the note has already ended, and the golden text then shows
            // the difference.
            if (Voice* voice = VoiceOf(67))
                VoicePool::mInstance.Steal(voice->GetCluster());
            break;
        case 80:
            Keyboard(0x90, 72, 127);
            Keyboard(0x90, 76, 127);
            break;
        case 100:
            Keyboard(0x80, 72, 64);
            Keyboard(0x80, 76, 64);
            break;
        case 120:
            // The DSP reports every one-shot noise played out (1000 frames).
            for (Voice* voice : PianoVoices())
                for (int word : {4, 6})
                    ASSERT_TRUE(
                        Platform::DspLinkControl::SetVoiceModelStatus(voice->GetVoiceNumber(), word, 1000));
            break;
        default:
            break;
        }
        Tick();
        record(tick);
    }
    Testing::MatchesComponentGolden(QUORVANE_VLD1_TEST_DIR "/VLD1GoldenBlocks.txt", dump);
}

// Runs the patch without a host, calling the voice steps by hand in order: pre-trigger setup,
// trigger, free. Key 108 is 39 semitones above A4; with the offset of 40 and the table's 1 the sum
// is 80, and both pitch words must stop at 69 x 65536 = 4521984.
TEST(PianoVoicePitch, NoPitchPassesSixtyNineSemitonesAboveA4)
{
    Program program;
    ProgramPatchVLD1 patch(&program);
    SetTestValue(patch.GetPitchNoteTable().GetEntry(108), 10000);
    VoiceInitialState* state =
        VoiceInitialStatePool::mInstance.Acquire(&patch, MidiMessage::NoteOn(1, 108, 100));
    ASSERT_NE(state, nullptr);
    VldVoiceInitialState record;
    record.resonanceVoice = 1;
    record.resonanceEntry.offset = 40; // 79 semitones above A4, and the table adds one
    // The record goes into the state before the voice is initialised from it, because the
    // resonance flag and offset reach the voice through that state.
    record.Write(state);
    // 1.0 in Q14.
    state->zoneMultiplierQ14 = 16384;
    Voice voice;
    voice.Init(state, false);
    patch.DoPreTriggerInitializeSubRateParams(&voice);
    patch.DoTriggerVoice(&voice);
    EXPECT_EQ(VLD1VoiceSubRateParams::Of(&voice)->pitch.pitch, 4521984);
    EXPECT_EQ(VLD1VoiceSubRateParams::Of(&voice)->keyPitch, 4521984);
    // The voice is freed through the patch before the state it was started from goes back to the
    // pool.
    patch.DoFreeVoice(&voice);
    VoiceInitialStatePool::mInstance.Free(state);
}
} // namespace
} // namespace Quorvane
