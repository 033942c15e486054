#include "SubRate/Components/VldDamperNoiseOsc/VldDamperNoiseOsc.h"

#include "SubRate/Components/PcmOsc/tests/PcmOscTestBank.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace Quorvane
{
namespace
{
using namespace Testing;
namespace Bank = Testing::PcmOscBank;

// Registered while statics are built, since GoogleTest wants environments added before
// RUN_ALL_TESTS. GoogleTest owns and deletes the object; this pointer only gives the tests access
// to the host.
const auto* const kDamperEnvironment = static_cast<SampleComponentEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SampleComponentEnvironment));

// Full and half gain in Q30. They differ so that a noise scaled with the other one's level shows
// up in the records.
constexpr int32_t kDownLevel = 1 << 30;
constexpr int32_t kUpLevel = 1 << 29;

// GoogleTest builds a new fixture for each test, so sets, pedal and records start afresh every
// time. params starts zeroed, reserved bytes included, which the byte dump relies on.
class DamperNoise : public ::testing::Test
{
  protected:
    DamperNoise() : osc("Damper Noise Osc") {}

    // bottom is the lowest pedal speed the zone answers to, because the oscillator passes its
    // speed where a zone expects a velocity.
    static void Select(MultiSampleSet& set, int multiSample, int bottom = 0)
    {
        MultiSampleSetVelocityZone* zone = set.AddVelocityZone();
        zone->SelectMultiSample(PcmOscTestBank::MultiSampleUuid(multiSample));
        zone->GetVelocityZone().GetBottomParameter().SetValue(ParameterValue(bottom),
                                                              Object::ChangeTypeInternal, false);
    }
    // 0xB0 is a control change on the first MIDI channel. The oscillator doesn't notice the new
    // value until the next Tick, Initialize or update call.
    void Pedal(int value) { voice.data->channel.HandleMidiBytes(0xB0, 64, static_cast<uint8_t>(value)); }
    // Called without a status, this stands for a DSP that has not answered, which clears both
    // flags before the pedal is looked at.
    void Tick(const VldDamperNoiseOscAudioRateStatus* status = nullptr)
    {
        osc.ProcessSubRate(voice.data.get(), &params, status, kDownLevel, kUpLevel);
    }
    const VldDamperNoiseOscAudioRateParams::DamperNoise& Down() const { return params.noises[0]; }
    const VldDamperNoiseOscAudioRateParams::DamperNoise& Up() const { return params.noises[1]; }

    PcmOscTestBank bank;
    VldDamperNoiseOsc osc;
    ComponentVoice voice{64, 100};
    VldDamperNoiseOscAudioRateParams params{};
};

TEST_F(DamperNoise, APressFromZeroTriggersTheDownNoiseOnceAndTheReleaseTheUpNoiseOnce)
{
    Select(osc.GetMultiSampleSetOn(), Bank::StereoBoth);
    Select(osc.GetMultiSampleSetOff(), Bank::StereoBoth);
    osc.Initialize(voice.data.get(), &params);
    EXPECT_FALSE(osc.GetDamperWasDown());
    Pedal(127);
    Tick();
    ASSERT_EQ(Down().play, 1);
    EXPECT_EQ(Up().play, 0);
    int frames = 0;
    // The zone's start offset is left at its default, so the expected data is that of offset 0.
    const uint8_t* data = bank.Source(Bank::StereoBoth)->GetSampleDataForStartOffset(0, false, frames);
    EXPECT_EQ(Down().sampleAddress,
              data - static_cast<const uint8_t*>(kDamperEnvironment->host->GetPcmPool()));
    EXPECT_EQ(Down().framesAvailable, 1000);
    // One coefficient from each channel and each position, so swapped channels or swapped pairs
    // would be caught.
    EXPECT_EQ(Down().muLawCoefficients[0][0], 11);
    EXPECT_EQ(Down().muLawCoefficients[1][1], 22);
    // Level 100: l = 32767, x = 32767 x 32768 >> 15, y = 6552 x x >> 15,
    // times channel 0's normalization factor.
    const int64_t x = (int64_t{32767} * (kDownLevel >> 15)) >> 15;
    // With these inputs x is 32767 and y is 6551.
    const int64_t y = (6552 * x) >> 15;
    EXPECT_EQ(Down().levelQ30, bank.Source(Bank::StereoBoth)->GetNormalizationFactorQ15(0) * y);
    EXPECT_TRUE(osc.GetDamperWasDown());
    EXPECT_EQ(osc.GetLastDamperValue(), 127);

    // Held: the DSP's state alone drives the flags.
    VldDamperNoiseOscAudioRateStatus status{{2, 0}};
    Tick(&status);
    EXPECT_EQ(Down().play, 1);
    // State 1 is not kPlaying, so the flag falls although the pedal is still held.
    status = {{1, 0}};
    Tick(&status);
    EXPECT_EQ(Down().play, 0) << "no second trigger while held";

    // 79 is not above kDownThreshold, so this already counts as a release, with speed 127 - 79 =
    // 48.
    Pedal(79);
    Tick(&status);
    EXPECT_EQ(Up().play, 1);
    EXPECT_EQ(Down().play, 0);
    EXPECT_FALSE(osc.GetDamperWasDown());
    // The pedal rests at 79 and no status comes in, so the flag clears and nothing sets it again.
    Tick();
    EXPECT_EQ(Up().play, 0) << "once";
    // 80 counts as down again.
    Pedal(80);
    // The press has speed 1 only, which the zone with bottom 0 still accepts.
    Tick();
    EXPECT_EQ(Down().play, 1);
}

// The DSP stand-in reports the noises' states a test scripts in a patch
// slot's status; the flags follow them while the pedal rests.
TEST_F(DamperNoise, TheFlagsMirrorTheStatesTheDspReports)
{
    // The pedal is never moved in this test, so no trigger can set a flag and whatever shows up
    // comes from the status.
    Select(osc.GetMultiSampleSetOn(), Bank::StereoBoth);
    osc.Initialize(voice.data.get(), &params);
    DspStandInSession dsp(*kDamperEnvironment->host);
    ASSERT_TRUE(dsp.IsAwake());
    constexpr int kSlot = 3;
    struct Case
    {
        uint16_t down, up;
        uint8_t downFlag, upFlag;
    };
    // The cases cover each noise playing alone, both at once and neither. The third also shows
    // that a nonzero state other than 2 leaves the flag at 0.
    for (const Case& c : {Case{2, 0, 1, 0}, Case{2, 2, 1, 1}, Case{1, 2, 0, 1}, Case{0, 0, 0, 0}})
    {
        // Two int32 states after the slot's activation word: half-words 0 and 2.
        ASSERT_TRUE(Platform::DspLinkControl::SetPatchStatus(kSlot, 0, c.down));
        ASSERT_TRUE(Platform::DspLinkControl::SetPatchStatus(kSlot, 2, c.up));
        // The scripted half-words are read back only after this tick, which has to succeed before
        // the status is copied.
        ASSERT_TRUE(dsp.Tick());
        VldDamperNoiseOscAudioRateStatus status{};
        std::memcpy(&status, dsp.Status().patches[kSlot].body, sizeof status);
        Tick(&status);
        EXPECT_EQ(Down().play, c.downFlag) << c.down;
        EXPECT_EQ(Up().play, c.upFlag) << c.up;
    }
}

TEST_F(DamperNoise, TheSpeedOfThePedalPicksTheVelocityZone)
{
    // A zone for speeds 100..127 only.
    Select(osc.GetMultiSampleSetOn(), Bank::StereoBoth, 100);
    osc.Initialize(voice.data.get(), &params);
    // From 0 to 90 is speed 90, below the zone's bottom. No noise starts, yet the pedal now counts
    // as down.
    Pedal(90);
    Tick();
    EXPECT_EQ(Down().play, 0) << "speed 90";
    // The pedal has to come up first: going straight from 90 to 127 would be no new press, and its
    // speed would be only 37.
    Pedal(0);
    Tick();
    Pedal(127);
    Tick();
    EXPECT_EQ(Down().play, 1) << "speed 127";

    // Initialising with the pedal down counts it as down; the update keeps
    // the state without triggering.
    Pedal(100);
    // Takes 100 as the current pedal value, so the pedal counts as down without a press having
    // been seen.
    osc.Initialize(voice.data.get(), &params);
    EXPECT_TRUE(osc.GetDamperWasDown());
    EXPECT_EQ(Down().play, 0);
    Pedal(0);
    // A tick here would treat 100 to 0 as a release; the update only records that the pedal is up.
    osc.UpdateDamperWasDownState(voice.data.get(), &params);
    EXPECT_FALSE(osc.GetDamperWasDown());
    EXPECT_EQ(Up().play, 0);
}

TEST_F(DamperNoise, MonoSixteenBitOrUncompressedSetsNeverSound)
{
    for (int multiSample : {Bank::MonoMuLaw, Bank::Stereo16BitMuLaw, Bank::StereoLinear, Bank::ShortMono})
    {
        VldDamperNoiseOsc noise("Damper Noise Osc");
        Select(noise.GetMultiSampleSetOn(), multiSample);
        // The previous round left the pedal at 127. Without going back to 0 before Initialize, the
        // next press would be no crossing and the check would pass for the wrong reason.
        Pedal(0);
        noise.Initialize(voice.data.get(), &params);
        Pedal(127);
        noise.ProcessSubRate(voice.data.get(), &params, nullptr, kDownLevel, kUpLevel);
        EXPECT_EQ(Down().play, 0) << multiSample;
        VldDamperNoiseOscAudioRateParams::DamperNoise record{};
        // Asking directly shows that the trigger itself refuses the sample, apart from the flag
        // logic around it.
        EXPECT_FALSE(noise.TriggerDamperNoise(0, 127, voice.data.get(), &record, kDownLevel));
    }
    // An empty set and a zone of level 0 never sound either.
    VldDamperNoiseOscAudioRateParams::DamperNoise record{};
    // The loop filled sets of its own local oscillators, so this one's off set is still empty.
    EXPECT_FALSE(osc.TriggerDamperNoise(1, 127, voice.data.get(), &record, kUpLevel));
    Select(osc.GetMultiSampleSetOff(), Bank::StereoBoth);
    // StereoBoth is a format the oscillator accepts, which leaves the zero level as the reason for
    // the refusal.
    osc.GetMultiSampleSetOff().GetVelocityZone(0)->GetLevelParameter().SetValue(
        ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(osc.TriggerDamperNoise(1, 127, voice.data.get(), &record, kUpLevel));
}

TEST_F(DamperNoise, RecordsLieAtZeroAndTwentyFourAndTheStoredFormDecodes)
{
    Select(osc.GetMultiSampleSetOn(), Bank::StereoBoth);
    osc.Initialize(voice.data.get(), &params);
    Pedal(127);
    Tick();
    uint8_t bytes[sizeof params];
    std::memcpy(bytes, &params, sizeof bytes);
    int32_t address = 0;
    std::memcpy(&address, bytes + 0, 4);
    EXPECT_EQ(address, Down().sampleAddress);
    EXPECT_EQ(bytes[12], 1);
    // The second record starts at 24, so this is the up noise's play flag.
    EXPECT_EQ(bytes[24 + 12], 0);
    int16_t coefficient = 0;
    // Offset 18 is 14 for the coefficient table plus 4 for channel 0's pair, which makes it
    // channel 1's first coefficient.
    std::memcpy(&coefficient, bytes + 18, 2);
    EXPECT_EQ(coefficient, 21);

    TavuProtocolMessage::VldDamperNoiseOsc message;
    osc.Store(message);
    // protoc decodes the bytes from the .proto file, so the check doesn't depend on the
    // oscillator's own Recall.
    const std::string text = DecodeWithProtoc("TavuProtocolMessage.VldDamperNoiseOsc",
                                              "SubRate/Components/VldDamperNoiseOsc/VldDamperNoiseOsc.proto",
                                              message.SerializeAsString());
    EXPECT_NE(text.find("multi_sample_set_on {"), std::string::npos) << text;
    // The off set has no zones but still appears, because Store creates both submessages
    // regardless of content.
    EXPECT_NE(text.find("multi_sample_set_off {"), std::string::npos) << text;
    VldDamperNoiseOsc copy("Copy");
    copy.Recall(message);
    ASSERT_EQ(copy.GetMultiSampleSetOn().GetNumVelocityZones(), 1);
    EXPECT_EQ(copy.GetMultiSampleSetOff().GetNumVelocityZones(), 0);
    // The order of the children is the order in which the constructor adds them.
    EXPECT_STREQ(copy.GetMutableChildObject(0)->GetName(), "MultiSample Set On");
    EXPECT_STREQ(copy.GetMutableChildObject(1)->GetName(), "MultiSample Set Off");
}
// Builds the path from this source file's own location, so it doesn't depend on the working
// directory if __FILE__ is absolute.
std::string GoldenPath(const char* name)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

// The pedal pressed, held, half lifted, released and pressed slowly, with
// the DSP playing each noise for three ticks; addresses left out, as they
// follow the heap.
TEST_F(DamperNoise, RecordsMatchTheReviewedOnes)
{
    Select(osc.GetMultiSampleSetOn(), Bank::StereoBoth);
    // Bottom 20 lets both releases of the run sound, and level 60 sets their gain apart from the
    // down noise's.
    Select(osc.GetMultiSampleSetOff(), Bank::StereoBoth, 20);
    osc.GetMultiSampleSetOff().GetVelocityZone(0)->GetLevelParameter().SetValue(
        ParameterValue(60), Object::ChangeTypeInternal, false);
    osc.Initialize(voice.data.get(), &params);
    // Presses cross the threshold at tick 1 with speed 127 and at tick 11 with speed 25. Releases
    // cross it at tick 6 with speed 50 and at tick 14 with speed 127.
    const int pedal[] = {0, 127, 127, 127, 100, 90, 40, 0, 0, 30, 60, 85, 85, 127, 0};
    std::string dump;
    char line[32];
    int playing[2] = {0, 0};
    for (int tick = 0; tick < static_cast<int>(std::size(pedal)); ++tick)
    {
        Pedal(pedal[tick]);
        // Built from the counters as the previous tick left them, so the DSP's answer comes one
        // tick after the request.
        VldDamperNoiseOscAudioRateStatus status{{playing[0] > 0 ? 2 : 0, playing[1] > 0 ? 2 : 0}};
        Tick(&status);
        for (int which = 0; which < 2; ++which)
        {
            // A new request sets the counter to 3 and later ticks count it down. The request of
            // tick 1 is thus reported as playing in ticks 2, 3 and 4, and the flag falls in tick
            // 5.
            playing[which] =
                params.noises[which].play != 0 && playing[which] == 0 ? 3 : std::max(0, playing[which] - 1);
        }
        VldDamperNoiseOscAudioRateParams record = params;
        // Works on a copy, reducing a positive address to 1, so the dump still shows whether one
        // was set.
        for (auto& noise : record.noises)
            noise.sampleAddress = noise.sampleAddress > 0 ? 1 : noise.sampleAddress;
        std::snprintf(line, sizeof line, "%d %d", tick, pedal[tick]);
        dump += line;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        for (std::size_t i = 0; i < sizeof record; ++i)
        {
            std::snprintf(line, sizeof line, " %02x", bytes[i]);
            dump += line;
        }
        dump += "\n";
    }
    MatchesComponentGolden(GoldenPath("DamperNoiseRecords.txt"), dump);
}
} // namespace
} // namespace Quorvane
