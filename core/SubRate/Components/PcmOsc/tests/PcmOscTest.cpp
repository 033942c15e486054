/*
 * Drives one voice's PCM oscillator directly, with no voice model around it, and checks what it
 * writes for the DSP and what it holds in the sample cache and the streaming manager. A test
 * selects a multisample, Initialize fills the two parameter blocks, and ProcessSubRate is then fed
 * pitches and play positions that the test makes up. The blocks keep pointers to the start data,
 * the streaming buffer and the voice's pitch, so the voice has to outlive the last ProcessSubRate,
 * and Free has to come before the blocks are cleared for another note. The streaming manager is
 * shared between tests, so buffer counts are compared with one taken earlier in the same test.
 */
#include "SubRate/Components/PcmOsc/PcmOsc.h"

#include "SubRate/Components/PcmOsc/tests/PcmOscTestBank.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/ComponentSweep.h"
#include "Util/PitchUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;
namespace Bank = Testing::PcmOscBank;

// Registered while statics are initialized, before the tests run. Google Test owns and deletes the
// object; this pointer is kept to reach the host and its PCM pool.
const auto* const kEnvironment = static_cast<SampleComponentEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SampleComponentEnvironment));

// 1.0 in Q26, that is 1 << 26; twice this value plays an octave up.
constexpr int32_t kRateOne = 0x04000000;

// The value is the parameter's raw integer, not the displayed one: -35 on the frequency offset is
// stored as -3.5.
void SetInternal(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The bank is declared before the oscillator, so it is built first and destroyed last, and the
// samples outlive the oscillator that selects them.
class PcmOscillator : public ::testing::Test
{
  protected:
    PcmOscillator() : osc("Osc") {}
    // Runs after a failed ASSERT too, so a test that stops early still gives back its start data
    // and buffer. Tests that already freed the note come through here again, so Free has to accept
    // a record it has already emptied. The test's local voice is gone by now, which means Free
    // must not read sub.pitch.
    void TearDown() override { PcmOsc::Free(&sub); }

    // One velocity zone on the multisample.
    void Select(int multiSample)
    {
        MultiSampleSetVelocityZone* zone = osc.GetMultiSampleSet().AddVelocityZone();
        ASSERT_NE(zone, nullptr);
        zone->SelectMultiSample(PcmOscTestBank::MultiSampleUuid(multiSample));
        ASSERT_NE(zone->GetSelectedMultiSample(), nullptr);
    }
    // Clears both blocks without freeing them, so a note that is still held must be freed first or
    // its pointers are lost. The default zone pitch is note 60, since pitches count Q16 semitones
    // from note 69: 60 - 69 = -9. Velocity zone 0 comes from the cleared record.
    bool Start(ComponentVoice& voice, int32_t zonePitch = -9 * 65536, int16_t level = 0x7FFF)
    {
        sub = {};
        audio = {};
        sub.pitch = &voice.pitch;
        sub.velocity = 127;
        return osc.Initialize(voice.data.get(), &sub, &audio, zonePitch, level);
    }
    // The expected rate is capped in Q24 and then multiplied by 4 to reach Q26. Capping first
    // keeps the product in range: 0x0FFFFFFF * 4 = 0x3FFFFFFC still fits an int32_t.
    static int32_t RateOfPitch(int32_t pitch)
    {
        return static_cast<int32_t>(
            std::min(PitchUtil::ConvertPitchQ16ToFreqScaleQ24(pitch), PcmOsc::kMaxRateQ24) * 4);
    }

    PcmOscTestBank bank;
    PcmOsc osc;
    PcmOscSubRateParams sub{};
    PcmOscAudioRateParams audio{};
};

TEST_F(PcmOscillator, ASampleWholeInMemoryPlaysAtTheKeysRateWithoutStreaming)
{
    Select(Bank::ShortMono);
    ComponentVoice voice(60);
    // Taken after Select, so a reference held by the selection itself is already counted and the
    // difference belongs to the note.
    const int uses = bank.Cache(Bank::ShortMono)->GetReferenceCount();
    ASSERT_TRUE(Start(voice));
    EXPECT_EQ(bank.Cache(Bank::ShortMono)->GetReferenceCount(), uses + 1);
    // Note 60 on a zone of original key 60: the recorded rate.
    EXPECT_EQ(audio.rate, kRateOne);
    EXPECT_EQ(audio.noteOnRate, kRateOne);
    EXPECT_EQ(audio.framesAvailable, 1000);
    // The length is the index of the last frame, one less than the count: loop start 0 + loop
    // length 1000 - 1 = 999. The streamed sample follows the same rule, 20000 + 80000 - 1 = 99999.
    EXPECT_EQ(audio.sampleLength, 999);
    EXPECT_EQ(audio.loopLength, 1000);
    EXPECT_EQ(audio.loopStart, 0);
    EXPECT_EQ(audio.flags & PcmOscAudioRateParams::FlagStreaming, 0);
    EXPECT_EQ(sub.streamingBuffer, nullptr);
    EXPECT_EQ(audio.sampleSizeBytes, 2);
    EXPECT_EQ(audio.channelSelect, 0);
    // 16384 is 1.0 in Q14, a loop without retuning.
    EXPECT_EQ(audio.loopTuneQ14, 16384);
    // The address is the data's offset in the PCM pool the DSP maps.
    int frames = 0;
    const uint8_t* data = bank.Source(Bank::ShortMono)->GetSampleDataForStartOffset(0, false, frames);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(audio.sampleAddress, data - static_cast<const uint8_t*>(kEnvironment->host->GetPcmPool()));
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(kEnvironment->host->GetPcmPool()) + audio.sampleAddress,
                          PatternBytes(2000).data(), 2000),
              0);
    // Full velocity, level 100, relative level 0: 32767 x 32767 >> 16.
    EXPECT_EQ(audio.levelLeftQ15, 16383);
    EXPECT_EQ(audio.levelRightQ15, 16383);

    // The DSP's play position never streams anything.
    const size_t freeBuffers = StreamingManager::GetInstance()->GetNumFreeBuffers();
    // Inside the sample, at its last frame and beyond it. A one-shot would end at 999; with a loop
    // length above 0 the voice goes on.
    for (uint32_t position : {500u, 999u, 1500u})
    {
        PcmOscAudioRateStatus status{position};
        EXPECT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status));
    }
    EXPECT_EQ(StreamingManager::GetInstance()->GetNumFreeBuffers(), freeBuffers);
    EXPECT_FALSE(PcmOsc::IsOneShotVoiceComplete(&audio, nullptr));

    PcmOsc::Free(&sub);
    EXPECT_EQ(bank.Cache(Bank::ShortMono)->GetReferenceCount(), uses);
}

TEST_F(PcmOscillator, NotesOutsideTheKeysAndMissingPartsLeaveItSilent)
{
    ComponentVoice voice(60);
    // No velocity zone at all.
    EXPECT_FALSE(Start(voice));
    EXPECT_EQ(audio.sampleAddress, -1);
    Select(Bank::ShortMono);
    // A velocity zone past the set's, a zone without a multisample.
    sub.velocityZone = 3;
    EXPECT_FALSE(osc.Initialize(voice.data.get(), &sub, &audio, 0, 0x7FFF));
    osc.GetMultiSampleSet().AddVelocityZone();
    sub = {};
    sub.pitch = &voice.pitch;
    sub.velocityZone = 1;
    EXPECT_FALSE(osc.Initialize(voice.data.get(), &sub, &audio, 0, 0x7FFF));
    EXPECT_EQ(sub.dataSource, nullptr);
    // Below note 0 and above note 127 (zone pitches reach note 138).
    const int uses = bank.Cache(Bank::ShortMono)->GetReferenceCount();
    // As zone pitches these are -70, 59 and 69 semitones. Note 127, at 58, does play below, which
    // puts the upper limit exactly between 127 and 128.
    for (int note : {-1, 128, 138})
    {
        EXPECT_FALSE(Start(voice, (note - 69) * 65536)) << note;
        EXPECT_EQ(audio.sampleAddress, -1);
        EXPECT_EQ(sub.dataSource, nullptr);
    }
    // A start that fails must leave no reference behind, because its caller has nothing to free.
    EXPECT_EQ(bank.Cache(Bank::ShortMono)->GetReferenceCount(), uses);
    EXPECT_TRUE(Start(voice, 58 * 65536)) << "note 127";
    PcmOscAudioRateStatus status{10};
    // The note is freed before its record is reset. ProcessSubRate then returns false because the
    // slice is silent: position 10 alone would be well inside the 999-frame sample.
    PcmOsc::Free(&sub);
    PcmOsc::CancelInitialize(&sub, &audio);
    EXPECT_FALSE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status));
}

TEST_F(PcmOscillator, ReversedSamplesAndReverseOneShotZonesStaySilent)
{
    Select(Bank::Reversed);
    ComponentVoice voice(60);
    EXPECT_FALSE(Start(voice));
    EXPECT_EQ(audio.sampleAddress, -1);
    EXPECT_EQ(sub.dataSource, nullptr);

    // Uses the multisample that plays in the first test, so the zone's reverse one-shot setting is
    // what silences it here.
    PcmOsc other("Other");
    MultiSampleSetVelocityZone* zone = other.GetMultiSampleSet().AddVelocityZone();
    zone->SelectMultiSample(PcmOscTestBank::MultiSampleUuid(Bank::ShortMono));
    SetInternal(zone->GetReverseOneShotParameter(), 1);
    sub = {};
    sub.pitch = &voice.pitch;
    EXPECT_FALSE(other.Initialize(voice.data.get(), &sub, &audio, -9 * 65536, 0x7FFF));
    EXPECT_EQ(audio.sampleAddress, -1);
}

TEST_F(PcmOscillator, RatesFollowThePitchAreHeldAbove16AndAFixedZoneIgnoresTheNote)
{
    Select(Bank::ShortMono);
    ComponentVoice voice(60);
    ASSERT_TRUE(Start(voice));
    // The rate follows 2^((pitch + 9) / 12) with the pitch in semitones: -9 gives 1.0, 3 gives 2.0
    // and -21 gives 0.5. A pitch of 39 makes 48 semitones, exactly 16.0, which is already one step
    // past the cap, so it reads the same as the far higher 60.
    struct Case
    {
        int32_t pitch;
        int32_t rate;
    };
    // Tune offset 9 semitones (original key 60).
    for (const Case& c :
         {Case{-9 * 65536, kRateOne}, Case{3 * 65536, 2 * kRateOne}, Case{-21 * 65536, kRateOne / 2},
          Case{39 * 65536, 0x0FFFFFFF * 4}, Case{60 * 65536, 0x0FFFFFFF * 4}})
    {
        // The oscillator reads the pitch through the pointer set in Start, so changing the voice
        // is enough. A null status is accepted here: the rate is updated without a play position.
        voice.pitch.pitch = c.pitch;
        EXPECT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, nullptr));
        EXPECT_EQ(audio.rate, c.rate) << c.pitch;
        EXPECT_EQ(sub.rate, c.rate);
    }
    PcmOsc::Free(&sub);

    PcmOsc fixed("Fixed");
    MultiSampleSetVelocityZone* zone = fixed.GetMultiSampleSet().AddVelocityZone();
    zone->SelectMultiSample(PcmOscTestBank::MultiSampleUuid(Bank::FixedPitch));
    std::vector<int32_t> rates;
    // The notes span 70 semitones, so a rate that followed the key would differ widely between
    // them. Each pass has its own record and frees it before its voice goes out of scope.
    for (int note : {30, 60, 100})
    {
        ComponentVoice key(note);
        PcmOscSubRateParams params{};
        PcmOscAudioRateParams slice{};
        params.pitch = &key.pitch;
        ASSERT_TRUE(fixed.Initialize(key.data.get(), &params, &slice, key.pitch.pitch, 0x7FFF));
        rates.push_back(slice.rate);
        PcmOsc::Free(&params);
    }
    EXPECT_EQ(rates, std::vector<int32_t>(3, kRateOne));
}

TEST_F(PcmOscillator, TheRateIsRecomputedOnlyWhenThePitchChanges)
{
    Select(Bank::ShortMono);
    ComponentVoice voice(60);
    ASSERT_TRUE(Start(voice));
    // A stale rate in the record shows whether it was computed again.
    sub.rate = 12345;
    // The pitch has not moved since the start, so the cached rate is copied to the slice as it
    // stands.
    ASSERT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, nullptr));
    EXPECT_EQ(audio.rate, 12345);
    EXPECT_EQ(audio.flags & PcmOscAudioRateParams::FlagFastTransition, 0);
    voice.pitch.pitch += 65536;
    voice.pitch.fastPitch = 65536;
    ASSERT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, nullptr));
    EXPECT_EQ(audio.rate, RateOfPitch(voice.pitch.pitch + 9 * 65536));
    EXPECT_NE(audio.flags & PcmOscAudioRateParams::FlagFastTransition, 0);
    // fastPitch is still 65536 here. The flag clears because the pitch equals the one seen last
    // time, so a fast transition is signalled for a single update.
    ASSERT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, nullptr));
    EXPECT_EQ(audio.flags & PcmOscAudioRateParams::FlagFastTransition, 0) << "the same pitch: no transition";
}

TEST_F(PcmOscillator, AFrequencyOffsetAddsItsShareOfTheNote69Rate)
{
    Select(Bank::ShortMono);
    ComponentVoice voice(64);
    ASSERT_TRUE(Start(voice, -5 * 65536));
    const int32_t plain = audio.rate;
    EXPECT_EQ(plain, RateOfPitch(voice.pitch.pitch + 9 * 65536)) << "0 Hz: exactly the pitch's rate";
    // The offset is a share of the rate at which this sample sounds note 69, taken as 440 Hz, so
    // it adds the same number of Hz on every key. With original key 60 that rate is 2^(9/12),
    // about 1.68; 10 Hz adds 10/440 of it, about 0.038.
    const double note69Rate = RateOfPitch(9 * 65536);
    for (int tenths : {100, -100, 25})
    {
        SetInternal(osc.GetFrequencyOffset(), tenths);
        ASSERT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, nullptr));
        // 3813 is 2^24 / 4400 rounded: a relative error below 1e-5.
        const double expected = tenths / 4400.0 * note69Rate;
        EXPECT_NEAR(audio.rate - plain, expected, std::abs(expected) * 1e-5 + 1) << tenths;
        // The offset has to be added anew on each update from the clean cached rate. Were it
        // stored back, the three offsets in this loop would pile up, as the pitch does not change
        // between them.
        EXPECT_EQ(sub.rate, plain) << "the offset stays out of the pitch's rate";
    }
    PcmOsc::Free(&sub);
    // The loop leaves the offset at 25 tenths, so this start shows that the note-on rate includes
    // it as well.
    ASSERT_TRUE(Start(voice, -5 * 65536));
    EXPECT_EQ(audio.noteOnRate, audio.rate);
    EXPECT_NEAR(audio.rate - plain, 25 / 4400.0 * note69Rate, 25 / 4400.0 * note69Rate * 1e-5 + 1);
}

TEST_F(PcmOscillator, AStereoZoneOnTheRightChannelPlaysItsDataInSlotZeroAtEqualLevels)
{
    Select(Bank::StereoMuLaw);
    ComponentVoice voice(60);
    ASSERT_TRUE(Start(voice));
    EXPECT_EQ(audio.channelSelect, 2);
    EXPECT_EQ(audio.flags & PcmOscAudioRateParams::FlagStereo, 0);
    EXPECT_NE(audio.flags & PcmOscAudioRateParams::FlagMuLaw, 0);
    EXPECT_EQ(sub.stereo, 0);
    EXPECT_EQ(audio.sampleSizeBytes, 1);
    // Data always goes to slot 0 when one channel plays: the right channel's 21 and 22 land here
    // and slot 1 stays zero.
    EXPECT_EQ(audio.muLawCoefficients[0][0], 21);
    EXPECT_EQ(audio.muLawCoefficients[0][1], 22);
    EXPECT_EQ(audio.muLawStartState[0][0], 201);
    EXPECT_EQ(audio.muLawStartState[0][1], 202);
    EXPECT_EQ(audio.muLawCoefficients[1][0], 0);
    EXPECT_EQ(audio.levelLeftQ15, audio.levelRightQ15);
    // 16383 scaled by channel 0's normalization factor, times 4.
    const int16_t factor = bank.Source(Bank::StereoMuLaw)->GetNormalizationFactorQ15(0);
    // Integer steps matter, the shift down truncates before the shift up. A factor of 8192 would
    // give 16383 * 8192 >> 15 = 4095, then 16380; a factor of 32767 would give 65528 and be held
    // at 32767.
    EXPECT_EQ(audio.levelLeftQ15, std::min(0x7FFF, ((16383 * factor) >> 15) << 2));
    EXPECT_EQ(audio.loopLength, 0) << "a one-shot";
    PcmOsc::Free(&sub);

    PcmOsc both("Both");
    MultiSampleSetVelocityZone* zone = both.GetMultiSampleSet().AddVelocityZone();
    zone->SelectMultiSample(PcmOscTestBank::MultiSampleUuid(Bank::StereoBoth));
    sub = {};
    sub.pitch = &voice.pitch;
    sub.velocity = 127;
    ASSERT_TRUE(both.Initialize(voice.data.get(), &sub, &audio, -9 * 65536, 0x7FFF));
    EXPECT_EQ(audio.channelSelect, 0);
    EXPECT_NE(audio.flags & PcmOscAudioRateParams::FlagStereo, 0);
    EXPECT_EQ(sub.stereo, 1);
    EXPECT_EQ(audio.muLawCoefficients[0][0], 11);
    EXPECT_EQ(audio.muLawCoefficients[1][0], 21);
    EXPECT_EQ(audio.muLawStartState[0][1], 102);
    EXPECT_EQ(audio.muLawStartState[1][1], 202);
    // Channel 1 at -50 % relative level, its own normalization factor.
    EXPECT_LT(audio.levelRightQ15, audio.levelLeftQ15);
    PcmOsc::Free(&sub);

    // The zone's own "Channel Select" picks a channel when the key zone keeps both.
    SetInternal(zone->GetChannelSelectParameter(), 1);
    // Velocity stays 0 this time, which does not stop the note from starting; the levels are not
    // looked at. Select value 1 means the first channel, so slot 0 gets its coefficient 11.
    sub = {};
    sub.pitch = &voice.pitch;
    ASSERT_TRUE(both.Initialize(voice.data.get(), &sub, &audio, -9 * 65536, 0x7FFF));
    EXPECT_EQ(audio.channelSelect, 1);
    EXPECT_EQ(audio.muLawCoefficients[0][0], 11);
}

TEST_F(PcmOscillator, AOneShotEndsWhenThePlayPositionReachesItsLength)
{
    Select(Bank::OneShot);
    ComponentVoice voice(60);
    ASSERT_TRUE(Start(voice));
    ASSERT_EQ(audio.sampleLength, 999);
    // The end test is inclusive: 998 still plays and 999, equal to the sample length, is complete.
    // Without a status the voice counts as not complete.
    PcmOscAudioRateStatus status{998};
    EXPECT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status));
    EXPECT_FALSE(PcmOsc::IsOneShotVoiceComplete(&audio, &status));
    status.playPosition = 999;
    EXPECT_FALSE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status));
    EXPECT_TRUE(PcmOsc::IsOneShotVoiceComplete(&audio, &status));
    EXPECT_FALSE(PcmOsc::IsOneShotVoiceComplete(&audio, nullptr));
}

TEST_F(PcmOscillator, TheRestStreamsAndTheConsumedBytesFollowThePlayPositionAndLoopPasses)
{
    Select(Bank::Streamed);
    ComponentVoice voice(60);
    StreamingManager* manager = StreamingManager::GetInstance();
    const size_t freeBuffers = manager->GetNumFreeBuffers();
    ASSERT_TRUE(Start(voice));
    ASSERT_NE(sub.streamingBuffer, nullptr);
    StreamingBuffer* buffer = sub.streamingBuffer;
    EXPECT_EQ(manager->GetNumFreeBuffers(), freeBuffers - 1);
    EXPECT_NE(audio.flags & PcmOscAudioRateParams::FlagStreaming, 0);
    EXPECT_EQ(audio.flags & PcmOscAudioRateParams::FlagBufferShortLoop, 0);
    EXPECT_EQ(audio.streamingBuffer, buffer->GetIndex());
    EXPECT_EQ(audio.framesAvailable, 4096);
    EXPECT_EQ(audio.sampleLength, 99999);
    EXPECT_EQ(audio.loopStart, 20000);
    EXPECT_EQ(audio.loopLength, 80000);
    EXPECT_EQ(audio.framesPerLoopPass, buffer->GetLoopSkipFrames());
    // Streaming begins at the page holding the first byte after the 4096 two-byte frames already
    // in memory; the division rounds down to that page.
    EXPECT_EQ(buffer->GetFirstPage(), (64 + Bank::kStreamedOffset + 4096 * 2) / 8192);

    // The Part's count: d = min(P - last, P - F), plus the loop skip per pass.
    int64_t expected = 0;
    int32_t last = 0;
    int32_t passes = 0;
    for (int32_t position = 3000; position < 130000; position += 3000)
    {
        PcmOscAudioRateStatus status{static_cast<uint32_t>(position)};
        ASSERT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status));
        // Nothing has left the stream while the position is within the start data, and last stays
        // 0.
        if (position <= 4096)
            continue;
        // The first position past memory, 6000, would give 6000 - 0 by difference, but 4096 of
        // those frames came from memory, so the minimum is 6000 - 4096 = 1904. At 9000 the
        // difference, 3000, is the smaller.
        int64_t frames = std::min(position - last, position - 4096);
        if (position > 99999)
        {
            // Position 102000 is the first past the end: 2002 / 80000 + 1 = 1, so the skip is
            // added once. The second pass would need position 179998, beyond this loop, hence one
            // pass in total at the end.
            const int32_t q = (position + 1 - 99999) / 80000 + 1;
            if (q != passes)
            {
                frames += int64_t{q - passes} * audio.framesPerLoopPass;
                passes = q;
            }
        }
        expected += frames * 2;
        last = position;
        // The buffer is a ring, so its read position is the running byte total modulo its size.
        ASSERT_EQ(buffer->GetReadPosition(), expected % StreamingBuffer::kBufferSize) << position;
    }
    EXPECT_EQ(sub.loopPasses, 1);
    EXPECT_EQ(sub.lastConsumedPosition, last);
    PcmOsc::Free(&sub);
    EXPECT_EQ(manager->GetNumFreeBuffers(), freeBuffers);
}

// The DSP stand-in reports the play position a test scripts; the
// oscillator reads it from the voice's status as a model hands it over.
TEST_F(PcmOscillator, ThePlayPositionTheDspReportsDrivesTheStreaming)
{
    Select(Bank::Streamed);
    ComponentVoice voice(60);
    ASSERT_TRUE(Start(voice));
    StreamingBuffer* buffer = sub.streamingBuffer;
    ASSERT_NE(buffer, nullptr);
    DspStandInSession dsp(*kEnvironment->host);
    ASSERT_TRUE(dsp.IsAwake());
    constexpr int kVoice = 5;
    for (uint32_t position : {3000u, 6000u, 9000u})
    {
        // The 32-bit position travels as two 16-bit words, low word first, which is the layout the
        // memcpy below reads back on a little-endian machine. The words are set before the tick
        // and read after it, under the same voice number.
        ASSERT_TRUE(Platform::DspLinkControl::SetVoiceModelStatus(kVoice, 0, position & 0xFFFF));
        ASSERT_TRUE(Platform::DspLinkControl::SetVoiceModelStatus(kVoice, 1, position >> 16));
        ASSERT_TRUE(dsp.Tick());
        PcmOscAudioRateStatus status{};
        std::memcpy(&status, dsp.Status().voices[kVoice].modelStatus, sizeof status);
        ASSERT_EQ(status.playPosition, position);
        ASSERT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status));
    }
    // 3000 is still in memory; then min(6000 - 0, 6000 - 4096) and 3000 frames.
    EXPECT_EQ(buffer->GetReadPosition(), (1904 + 3000) * 2);
}

TEST_F(PcmOscillator, OneChannelOfAStreamedStereoSampleConsumesWholeFrames)
{
    Select(Bank::StreamedRight);
    ComponentVoice voice(60);
    ASSERT_TRUE(Start(voice));
    ASSERT_NE(sub.streamingBuffer, nullptr);
    EXPECT_EQ(audio.channelSelect, 2);
    // The slice plays as mono although the stream holds both channels, so this field cannot give
    // the bytes per frame. Counting one channel would consume 1904 * 2 = 3808 bytes instead of
    // 7616 and the stream would fall behind the playback.
    EXPECT_EQ(sub.stereo, 0);
    EXPECT_EQ(audio.framesAvailable, 4096);
    PcmOscAudioRateStatus status{6000};
    ASSERT_TRUE(osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status));
    // The stream holds both channels: 1904 frames of 4 bytes.
    EXPECT_EQ(sub.streamingBuffer->GetReadPosition(), 1904 * 4);
}

TEST_F(PcmOscillator, WithoutAFreeStreamingBufferItGivesBackTheStartDataAndFails)
{
    Select(Bank::Streamed);
    ComponentVoice voice(60);
    StreamingManager* manager = StreamingManager::GetInstance();
    std::vector<StreamingBuffer*> taken;
    // Empties the manager so that the note finds no buffer; each pass relies on the call lowering
    // the free count.
    while (manager->GetNumFreeBuffers() > 0)
        taken.push_back(manager->InitializeBuffer(bank.Source(Bank::Streamed), 5000, 90000, false, 0, false,
                                                  0, kRateOne));
    const int uses = bank.Cache(Bank::Streamed)->GetReferenceCount();
    // The start data can still be pinned and the buffer is what is missing. If the failure path
    // kept its reference, the count below would read uses + 1.
    EXPECT_FALSE(Start(voice));
    EXPECT_EQ(audio.sampleAddress, -1);
    EXPECT_EQ(sub.dataSource, nullptr);
    EXPECT_EQ(sub.streamingBuffer, nullptr);
    EXPECT_EQ(bank.Cache(Bank::Streamed)->GetReferenceCount(), uses);
    // TearDown knows the fixture's record alone, so these buffers must be returned here or later
    // tests would run short.
    for (StreamingBuffer* buffer : taken)
        manager->FreeBuffer(buffer);
    // The same note now starts, which ties the earlier failure to the lack of buffers.
    EXPECT_TRUE(Start(voice));
}

TEST_F(PcmOscillator, StoredFormDecodesWithProtocAndRecallsWhole)
{
    Select(Bank::ShortMono);
    SetInternal(osc.GetFrequencyOffset(), -35);
    SetInternal(osc.GetUseAlternateOffset(), 1);
    TavuProtocolMessage::PcmOsc message;
    osc.Store(message);
    // Decoding against the .proto file checks the field names and values in the serialized bytes,
    // apart from the oscillator's own Recall.
    const std::string text = DecodeWithProtoc(
        "TavuProtocolMessage.PcmOsc", "SubRate/Components/PcmOsc/PcmOsc.proto", message.SerializeAsString());
    EXPECT_NE(text.find("multi_sample_set {"), std::string::npos) << text;
    EXPECT_NE(text.find("frequency_offset_hz {"), std::string::npos) << text;
    EXPECT_NE(text.find("-3.5"), std::string::npos) << text;
    EXPECT_NE(text.find("use_alternate_offset {"), std::string::npos) << text;

    PcmOsc copy("Copy");
    copy.Recall(message);
    EXPECT_EQ(copy.GetFrequencyOffset().GetInt(), -35);
    EXPECT_EQ(copy.GetUseAlternateOffset().GetInt(), 1);
    ASSERT_EQ(copy.GetMultiSampleSet().GetNumVelocityZones(), 1);
    EXPECT_EQ(copy.GetMultiSampleSet().GetVelocityZone(0)->GetSelectedMultiSample(),
              bank.flat->GetMultiSample(Bank::ShortMono));
    // An empty message recalls the defaults.
    copy.Recall(TavuProtocolMessage::PcmOsc());
    // Recall replaces what was there instead of merging: the offset goes from -35 to 0 and the one
    // velocity zone disappears.
    EXPECT_EQ(copy.GetFrequencyOffset().GetInt(), 0);
    EXPECT_EQ(copy.GetMultiSampleSet().GetNumVelocityZones(), 0);

    // The piano's variant keeps its soft-pedal set in the alternate field.
    VldOsc piano("Piano Osc");
    // The base class declares three members, so the second set comes fourth, at index 3.
    EXPECT_STREQ(piano.GetMutableChildObject(3)->GetName(), "Una Corda MultiSample Set");
    piano.GetUnaCordaMultiSampleSet().AddVelocityZone()->SelectMultiSample(
        PcmOscTestBank::MultiSampleUuid(Bank::StereoBoth));
    TavuProtocolMessage::PcmOsc pianoMessage;
    piano.Store(pianoMessage);
    // Only the soft-pedal set was given a zone. That is why, after the recall, the lookup finds a
    // zone with unaCorda set and gets null from the empty main set without it.
    EXPECT_EQ(pianoMessage.alternate_multi_sample_set().velocity_zone_size(), 1);
    VldOsc pianoCopy("Piano Osc");
    pianoCopy.Recall(pianoMessage);
    PcmOscSubRateParams params{};
    params.unaCorda = true;
    ASSERT_NE(pianoCopy.GetSelectedVelocityZone(params), nullptr);
    EXPECT_EQ(pianoCopy.GetSelectedVelocityZone(params)->GetSelectedMultiSample(),
              bank.flat->GetMultiSample(Bank::StereoBoth));
    params.unaCorda = false;
    EXPECT_EQ(pianoCopy.GetSelectedVelocityZone(params), nullptr);
}

TEST_F(PcmOscillator, EveryParameterAtMinimumDefaultAndMaximumKeepsTheSliceInRange)
{
    Select(Bank::Streamed);
    const size_t freeBuffers = StreamingManager::GetInstance()->GetNumFreeBuffers();
    const auto pool = static_cast<int64_t>(kEnvironment->host->GetPcmPoolLength());
    const std::size_t swept = SweepEveryParameter(
        {&osc},
        [&](const char* name, int value)
        {
            ComponentVoice voice(72, 90);
            // A parameter value may leave the note silent. A failed start holds nothing, so there
            // is nothing to free on this path.
            if (!Start(voice, voice.pitch.pitch))
                return;
            for (int tick = 0; tick < 20; ++tick)
            {
                // Raises the pitch by about 0.46 semitone per tick, so the rate is computed again
                // each time, while the position climbs by 2000 frames to reach the streamed part.
                // The return value is ignored, since the slice must stay in range even after a
                // note has ended.
                voice.pitch.pitch += 30000;
                PcmOscAudioRateStatus status{static_cast<uint32_t>(tick * 2000)};
                osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status);
                ASSERT_GE(audio.rate, 0) << name << " = " << value;
                // The cap applies to the pitch's rate and the frequency offset is added on top.
                // 0x1000000 is 0.25 in Q26, the room left for it, and the sum stays far from the
                // int32_t limit.
                ASSERT_LE(audio.rate, 0x0FFFFFFF * 4 + 0x1000000) << name << " = " << value;
                ASSERT_GE(audio.levelLeftQ15, 0) << name << " = " << value;
                ASSERT_GE(audio.levelRightQ15, 0) << name << " = " << value;
                // A silent slice, with address -1, passes this check too.
                ASSERT_LT(audio.sampleAddress, pool) << name << " = " << value;
            }
            PcmOsc::Free(&sub);
            ASSERT_EQ(StreamingManager::GetInstance()->GetNumFreeBuffers(), freeBuffers) << name;
        });
    // The checks above sit in a callback, so a sweep that found no parameters would pass without
    // testing anything.
    EXPECT_GE(swept, 10u);
}

// Builds the path from this source's own location, so the golden folder has to stay beside it.
std::string GoldenPath(const char* name)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

// A streamed note with a bend and a frequency offset, as a model drives it.
TEST_F(PcmOscillator, SlicesMatchTheReviewedOnes)
{
    Select(Bank::Streamed);
    // Set before the start so that the 4.0 Hz offset is in the note-on rate as well as in the
    // later updates.
    SetInternal(osc.GetFrequencyOffset(), 40);
    ComponentVoice voice(64, 100);
    sub = {};
    audio = {};
    sub.pitch = &voice.pitch;
    // Start would set the velocity to 127, so this test fills the record itself.
    sub.velocity = 100;
    ASSERT_TRUE(osc.Initialize(voice.data.get(), &sub, &audio, voice.pitch.pitch, 0x7FFF));
    std::string dump;
    char line[200];
    for (int tick = 0; tick < 40; ++tick)
    {
        voice.pitch.fastPitch = 0;
        if (tick >= 10 && tick < 20)
        {
            // 6554 is a tenth of a semitone in Q16, so the ten ticks bend the note up by one
            // semitone. Only tick 10 carries a fast part, which separates a fast transition from
            // an ordinary pitch change in the dump.
            voice.pitch.pitch += 6554;
            voice.pitch.fastPitch = tick == 10 ? 6554 : 0;
        }
        PcmOscAudioRateStatus status{static_cast<uint32_t>(tick * 1200)};
        osc.ProcessSubRate(voice.data.get(), &sub, &audio, &status);
        // The raw bytes are compared, so a change of field order or size alters the golden file
        // even when the values are the same. The fields fill the 56 bytes without padding, so no
        // undefined byte gets in.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&audio);
        std::snprintf(line, sizeof line, "%d", tick);
        dump += line;
        // The address and the buffer number follow the heap and the free stack.
        for (std::size_t i = 0; i < sizeof audio; ++i)
        {
            // Bytes 16 to 19 are sampleAddress and byte 54 is streamingBuffer; these numbers must
            // move with the fields. Masked bytes print as two dots to keep the columns aligned.
            const bool masked = (i >= 16 && i < 20) || i == 54;
            std::snprintf(line, sizeof line, masked ? " .." : " %02x", bytes[i]);
            dump += line;
        }
        // The consumed bytes are not part of the slice, so they are added to the line. Positions
        // pass the 4096 frames in memory at tick 4 (4800) and end at 46800, before the loop end.
        std::snprintf(line, sizeof line, " consumed %d\n", sub.streamingBuffer->GetReadPosition());
        dump += line;
    }
    MatchesComponentGolden(GoldenPath("PcmOscSlices.txt"), dump);
}
} // namespace
} // namespace Quorvane
