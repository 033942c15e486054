/*
 * Checks the PCM synthesizer's model and patch at two levels. The PM1Patch tests build a patch
 * without a track and call its methods directly, for its structure, costs, portamento, layer
 * choice and stored form. The PM1Voices tests send key messages to a track, run ticks and read the
 * resulting voice block at fixed byte offsets. Both describe velocity layers with the same
 * PM1Layer lists, whose order gives the layer indices that the voices report.
 */
#include "SubRate/VoiceModels/PCM/ProgramPatchPM1.h"

#include "SubRate/VoiceModels/PCM/tests/PM1TestSupport.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;
namespace Bank = Testing::PcmOscBank;

// --- the model -----------------------------------------------------------------------------

TEST(VoiceModelPM1Test, AnswersTheFrameworkAsThePcmSynthesizer)
{
    VoiceModelPM1* model = VoiceModelPM1::GetInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(VoiceModelPM1::GetInstance(), model);
    EXPECT_EQ(model->GetVoiceModelType(), 1u);
    EXPECT_STREQ(model->GetVoiceModelName(), "PM-1 PCM Synthesizer");
    EXPECT_STREQ(model->GetVoiceModelTag(), "PM-1");
    // The same 204 bytes lie at 32 to 235 of a voice block, where the track tests below read them.
    EXPECT_EQ(model->GetVoiceModelSpecificVoiceAudioRateParamsSize(), 204u);
    EXPECT_EQ(model->GetVoiceModelSpecificPatchAudioRateParamsSize(), 0u);
    EXPECT_FALSE(model->HasPatchAudioRateProcess());
    EXPECT_EQ(model->GetNumMidiChannels(), 1);
    EXPECT_EQ(model->GetVoiceCost(), Cost(8100, 2500));
    EXPECT_EQ(model->GetPatchCost(), Cost(0, 10000));
    EXPECT_EQ(model->GetNumModuloLists(), 12);
    EXPECT_EQ(model->GetProgramPatchSize(), sizeof(ProgramPatchPM1));
}

// A patch on its own, with no track playing it. Members are built in declaration order and
// destroyed in reverse: the patch takes the program's address, so the program must come before it,
// and the bank outlives both.
class PM1Patch : public ::testing::Test
{
  protected:
    PcmOscTestBank bank;
    Program program;
    ProgramPatchPM1 patch{&program};
};

TEST_F(PM1Patch, TheVoiceContainerHoldsTheComponentsInOrderWithTheOutputLast)
{
    const Object& voice = patch.GetVoiceComponents();
    std::vector<std::string> names;
    for (int i = 0; i < voice.GetNumChildObjects(); ++i)
        names.emplace_back(voice.GetMutableChildObject(i)->GetName());
    const std::vector<std::string> tail = {"Oscillator", "Pitch",  "Filter", "Driver",
                                           "Amp",        "Amp EG", "Output"};
    // Only the last seven names are compared, so children placed ahead of them don't matter. With
    // nine children the comparison starts at index 2. Fewer than seven would put the start before
    // the vector's beginning, hence the fatal check.
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(tail.size()), names.end()), tail);
    EXPECT_EQ(patch.GetPanOutput().GetParent(), &voice);
    EXPECT_TRUE(patch.GetPanOutput().HasRandomPan());
    EXPECT_EQ(patch.GetIndexOfChildObject(&patch.GetPanOutput()), -1) << "one parent only";
    EXPECT_EQ(patch.GetAmp().GetLevel().GetInt(), 100);
    EXPECT_TRUE(patch.GetAmp().HasVelocityIntensity());
    EXPECT_EQ(patch.GetVoiceModel(), VoiceModelPM1::GetInstance());
    EXPECT_EQ(patch.GetNumVoiceModelSpecificVoiceModulators(), 1);
    EXPECT_EQ(patch.GetVoiceModelSpecificVoiceModulator(0), &ProgramPatchPM1::m_dmodSrcAmpEG);
    // An index past the single modulator gives the "off" source, not null.
    EXPECT_EQ(patch.GetVoiceModelSpecificVoiceModulator(1), ModulationSourceOff::GetInstance());
    EXPECT_EQ(ProgramPatchPM1::m_dmodSrcAmpEG.GetModulatorName(), "Amp EG");
    EXPECT_EQ(ProgramPatchPM1::m_dmodSrcAmpEG.GetModulationSourceCategory(),
              ModulationSourceCategoryEnvelope);
    EXPECT_TRUE(ProgramPatchPM1::m_dmodSrcAmpEG.IsVoiceSource());
}

TEST_F(PM1Patch, SwitchingTheDriverOnAddsExactly1000ToTheAudioRateEstimate)
{
    const Cost off = patch.GetVoiceCostEstimate();
    // 8100 is the audio-rate part of the model's own voice cost, used here as a lower bound.
    EXPECT_GE(off.audioRateCost, 8100);
    SetTestValue(patch.GetDriver().GetEnable(), 1);
    const Cost on = patch.GetVoiceCostEstimate();
    EXPECT_EQ(on.audioRateCost, off.audioRateCost + 1000);
    EXPECT_EQ(on.subRateCost, off.subRateCost);
}

// Runs one voice by hand through initialization, trigger and one sub-rate step, so that the pitch
// component remembers a last pitch for the reset to discard.
TEST_F(PM1Patch, ResetPortamentoStartsTheNextGlideFromNote60)
{
    Voice voice;
    VoiceInitialState* state =
        VoiceInitialStatePool::mInstance.Acquire(&patch, MidiMessage::NoteOn(1, 72, 100));
    voice.Init(state, false);
    SetTestValue(patch.GetPitch().GetPortamento(), 1);
    patch.DoPreTriggerInitializeSubRateParams(&voice);
    patch.GetPitch().TriggerVoice(&voice, &ProgramPatchPM1::SubRateParams(&voice)->portamento);
    patch.GetPitch().ProcessSubRate(&voice, &ProgramPatchPM1::SubRateParams(&voice)->portamento, &voice);
    // Must hold before the reset; otherwise the last pitch could be invalid afterwards without the
    // reset having done anything.
    ASSERT_TRUE(patch.GetPitch().IsLastPitchValid());
    patch.ResetPortamento();
    // -589824 is -9 * 65536, which fits note 60 counted as nine semitones below note 69 with 16
    // fractional bits.
    EXPECT_EQ(patch.GetPitch().GetLastPitch(), -589824);
    EXPECT_FALSE(patch.GetPitch().IsLastPitchValid());

    // The model's source reads the voice's amp envelope.
    ProgramPatchPM1::SubRateParams(&voice)->ampEG.outputValue = 1234;
    // The output was written straight into the voice's parameters, so no envelope has to run, and
    // the source must hand it on unscaled.
    EXPECT_EQ(ProgramPatchPM1::m_dmodSrcAmpEG.GetValueQ14(&voice), 1234);
    // The voice was initialized from this state, so the state goes back to the pool only after the
    // voice's last use.
    VoiceInitialStatePool::mInstance.Free(state);
}

// What one voice takes from the layer choice: how many layers it plays, their indices in the set,
// and its equivalent count. A mono layer counts 1 and a stereo layer playing both channels counts
// 2, so two mono layers in one voice give 2, as does one stereo layer alone.
struct LayerVoice
{
    int layerCount;
    int layer1;
    int layer2;
    int equivalent;
    bool operator==(const LayerVoice&) const = default;
};

// One row of the table: the layers to add, the message to send and the voices expected, in the
// order the patch appends them. An empty list means the note gets no voice.
struct LayerScenario
{
    const char* name;
    std::vector<PM1Layer> layers;
    uint8_t status;
    int velocity;
    std::vector<LayerVoice> voices;
};

// Lets a failed comparison print the voices' numbers in the same form as the table.
std::ostream& operator<<(std::ostream& out, const LayerVoice& v)
{
    return out << "{" << v.layerCount << ", " << v.layer1 << ", " << v.layer2 << ", " << v.equivalent << "}";
}

// Runs each row on a patch of its own. At most two matching layers are used, in set order: two
// mono ones share a voice, while a stereo one playing both channels keeps them apart, whichever of
// the two comes first.
TEST_F(PM1Patch, LayerChoiceGivesTheVoicesAndTheirEquivalentCounts)
{
    constexpr int none = 255;
    // In "ranges choose", velocity 100 misses 0 to 63 but falls in 64 to 127 and 90 to 127, so
    // layers 1 and 2 share a voice: {2, 1, 2, 2}. In the velocity 0 row, the range 64 to 64 admits
    // a single value, which proves the substitution exactly.
    const std::vector<LayerScenario> scenarios = {
        {"one mono layer", {{Bank::ShortMono}}, 0x90, 100, {{1, 0, none, 1}}},
        {"two mono layers share a voice", {{Bank::ShortMono}, {Bank::Streamed}}, 0x90, 100, {{2, 0, 1, 2}}},
        {"a stereo layer playing both channels is a voice of its own",
         {{Bank::StereoBoth}, {Bank::StereoBoth}},
         0x90,
         100,
         {{1, 0, none, 2}, {1, 1, none, 2}}},
        {"stereo then mono",
         {{Bank::StereoBoth}, {Bank::ShortMono}},
         0x90,
         100,
         {{1, 0, none, 2}, {1, 1, none, 1}}},
        {"mono then stereo",
         {{Bank::ShortMono}, {Bank::StereoBoth}},
         0x90,
         100,
         {{1, 0, none, 1}, {1, 1, none, 2}}},
        {"one channel of a stereo sample is mono",
         {{Bank::StereoBoth, 0, 127, 1}, {Bank::ShortMono}},
         0x90,
         100,
         {{2, 0, 1, 2}}},
        {"a third matching layer is ignored",
         {{Bank::ShortMono}, {Bank::OneShot}, {Bank::Streamed}},
         0x90,
         100,
         {{2, 0, 1, 2}}},
        {"ranges choose",
         {{Bank::ShortMono, 0, 63}, {Bank::Streamed, 64, 127}, {Bank::OneShot, 90, 127}},
         0x90,
         100,
         {{2, 1, 2, 2}}},
        {"velocity 0 selects as 64",
         {{Bank::ShortMono, 0, 63}, {Bank::Streamed, 64, 64}},
         0x90,
         0,
         {{1, 1, none, 1}}},
        {"a note-off chooses by its own velocity",
         {{Bank::ShortMono, 0, 20}, {Bank::Streamed, 21, 127}},
         0x80,
         10,
         {{1, 0, none, 1}}},
        {"a reversed sample never plays",
         {{Bank::Reversed}, {Bank::ShortMono}},
         0x90,
         100,
         {{1, 1, none, 1}}},
        {"an unknown multisample leaves its layer unplayable",
         {{Bank::Count + 3}, {Bank::ShortMono}},
         0x90,
         100,
         {{1, 1, none, 1}}},
        {"no layer matches", {{Bank::ShortMono, 0, 50}}, 0x90, 100, {}},
    };
    for (const LayerScenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        // A new program and patch for each row keep the layers of earlier rows out of the choice.
        // The fixture still supplies the sample bank.
        Program scenarioProgram;
        ProgramPatchPM1 scenarioPatch(&scenarioProgram);
        for (const PM1Layer& layer : scenario.layers)
            AddPM1Layers(scenarioPatch.GetOscillator(), {layer});
        // A status other than 0x90 is sent as a note-off.
        const MidiMessage note = scenario.status == 0x90 ? MidiMessage::NoteOn(1, 60, scenario.velocity)
                                                         : MidiMessage::NoteOff(1, 60, scenario.velocity);
        std::vector<VoiceInitialState*> states;
        scenarioPatch.DoAppendRequiredVoiceInfo(note, states);
        std::vector<LayerVoice> voices;
        for (VoiceInitialState* state : states)
        {
            const PM1VoiceInitialState record = PM1VoiceInitialState::Read(state);
            voices.push_back(
                {record.layerCount, record.layer1, record.layer2, state->talvorEquivalentVoices});
            EXPECT_EQ(state->patch, &scenarioPatch);
            // The state is read in full before it returns to the pool. It also points at this
            // row's patch, which ends with the iteration, so it must not be kept longer.
            VoiceInitialStatePool::mInstance.Free(state);
        }
        EXPECT_EQ(voices, scenario.voices);
    }
}

TEST_F(PM1Patch, StoredFormDecodesWithProtocAndRecallsWhole)
{
    AddPM1Layers(patch.GetOscillator(), {{Bank::ShortMono, 0, 80}, {Bank::Streamed, 81, 127}});
    // The routing and driver values differ from the defaults checked at the end, so a field lost
    // in storing would show up after the recall.
    SetTestValue(patch.GetFilter().GetRouting(), PM1Filter::RoutingSingle4Pole);
    SetTestValue(patch.GetFilter().GetFilterA().GetType(), PM1Filter::TypeBandPass);
    SetTestValue(patch.GetDriver().GetEnable(), 1);
    SetTestValue(patch.GetAmp().GetLevel(), 70);
    SetTestValue(patch.GetPitch().GetPortamento(), 1);
    SetTestValue(patch.GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 0);
    std::string bytes;
    ASSERT_TRUE(patch.WriteToBuffer(&bytes));
    // Decoding with protoc and the .proto file checks the bytes without relying on the patch's own
    // reader, which could share a mistake with its writer.
    const std::string text =
        DecodeWithProtoc("TavuProtocolMessage.PM1Model", "SubRate/VoiceModels/PCM/PM1Model.proto", bytes);
    for (const char* field : {"common {", "amp_eg {", "osc {", "driver {", "filter {", "amp {", "pitch {",
                              "four_pole_resonant_band_pass_filter {"})
        EXPECT_NE(text.find(field), std::string::npos) << field << " in\n" << text;

    Program other;
    ProgramPatchPM1 copy(&other);
    ASSERT_TRUE(copy.ReadFromBuffer(bytes));
    EXPECT_EQ(copy.GetFilter().GetRouting().GetInt(), PM1Filter::RoutingSingle4Pole);
    EXPECT_EQ(copy.GetFilter().GetFilterA().GetType().GetInt(), PM1Filter::TypeBandPass);
    EXPECT_EQ(copy.GetDriver().GetEnable().GetInt(), 1);
    EXPECT_EQ(copy.GetAmp().GetLevel().GetInt(), 70);
    EXPECT_EQ(copy.GetPitch().GetPortamento().GetInt(), 1);
    ASSERT_EQ(copy.GetOscillator().GetMultiSampleSet().GetNumVelocityZones(), 2);
    std::string again;
    ASSERT_TRUE(copy.WriteToBuffer(&again));
    // Equal bytes also cover values not compared one by one above, such as the release time and
    // the layers' velocity ranges.
    EXPECT_EQ(again, bytes);

    // Absent parts recall their defaults.
    ASSERT_TRUE(copy.ReadFromBuffer(std::string()));
    // The copy still held the values of the first read, so these checks show that reading resets
    // absent parts and doesn't leave them as they were.
    EXPECT_EQ(copy.GetFilter().GetRouting().GetInt(), PM1Filter::RoutingSingle2Pole);
    EXPECT_EQ(copy.GetDriver().GetEnable().GetInt(), 0);
    EXPECT_EQ(copy.GetOscillator().GetMultiSampleSet().GetNumVelocityZones(), 0);
}

// --- voices through a track, as the DSP reads them -----------------------------------------

class PM1Voices : public PM1TrackFixture
{
  protected:
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before a track is added. The patch starts without layers; each test that plays
    // notes adds its own.
    void SetUp() override
    {
        PM1TrackFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        patch = AddPM1Track();
        ASSERT_NE(patch, nullptr);
    }
    Voice* Newest() const { return Allocator()->GetNewestVoiceForPatch(patch); }

    ProgramPatchPM1* patch = nullptr;
};

TEST_F(PM1Voices, ThePatchSlotStoresItsCase)
{
    TavuProtocolMessage::VoiceModelPatch message;
    track->GetProgram()->GetPatches().GetPatch(0)->Store(message);
    EXPECT_EQ(message.voice_model_type_case(), TavuProtocolMessage::VoiceModelPatch::kPm1Model);
    EXPECT_TRUE(message.pm1_model().has_filter());
}

// Bytes 48 and 196 hold the sample addresses of the first and second layer, and -1 marks a layer
// that doesn't play. Checking both tells a missing second layer from a voice that plays nothing.
TEST_F(PM1Voices, AVoiceWithoutASecondLayerWritesMinusOneAtByte196)
{
    AddPM1Layers(patch->GetOscillator(), {{Bank::ShortMono}});
    Keyboard(0x90, 60, 100);
    for (int i = 0; i < 3; ++i)
        Tick();
    Voice* voice = Newest();
    ASSERT_NE(voice, nullptr);
    const std::size_t block = VoiceOffset(voice);
    EXPECT_EQ(Ring<int32_t>(block + 196), -1);
    EXPECT_NE(Ring<int32_t>(block + 32 + 16), -1) << "layer 1 plays";
    EXPECT_EQ(voice->GetNumTalvorEquivalentVoices(), 1);
    Keyboard(0x80, 60, 64);
    // The loop ends as soon as the voices are gone; the limit makes a stuck voice fail the next
    // check instead of hanging the test.
    for (int i = 0; i < 400 && Allocator()->GetVoiceCount() > 0; ++i)
        Tick();
    EXPECT_EQ(Allocator()->GetVoiceCount(), 0);
}

TEST_F(PM1Voices, TheSecondLayerPlaysFromItsOwnZone)
{
    AddPM1Layers(patch->GetOscillator(), {{Bank::ShortMono}, {Bank::Streamed}});
    // Counted after the layers are added, so references the set may hold are already included and
    // the later rise of one belongs to the sounding voice.
    const int uses = bank.Cache(Bank::Streamed)->GetReferenceCount();
    Keyboard(0x90, 60, 100);
    for (int i = 0; i < 3; ++i)
        Tick();
    Voice* voice = Newest();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetNumTalvorEquivalentVoices(), 2);
    const std::size_t block = VoiceOffset(voice);
    int frames = 0;
    // The block stores sample addresses as byte distances from the start of the PCM pool, so the
    // expected values are differences of byte pointers.
    const auto* pool = static_cast<const uint8_t*>(kSampleModelEnvironment->host->GetPcmPool());
    const uint8_t* first = bank.Source(Bank::ShortMono)->GetSampleDataForStartOffset(0, false, frames);
    const uint8_t* second = bank.Source(Bank::Streamed)->GetSampleDataForStartOffset(0, false, frames);
    EXPECT_EQ(Ring<int32_t>(block + 32 + 16), first - pool);
    // The address sits 16 bytes into each layer's part: 32 + 16 = 48 for the first layer and 180 +
    // 16 = 196 for the second.
    EXPECT_EQ(Ring<int32_t>(block + 196), second - pool);
    EXPECT_EQ(Ring<int32_t>(block + 180 + 28), 99999) << "the streamed sample's length";
    EXPECT_EQ(bank.Cache(Bank::Streamed)->GetReferenceCount(), uses + 1);
    Keyboard(0x80, 60, 64);
    for (int i = 0; i < 400 && Allocator()->GetVoiceCount() > 0; ++i)
        Tick();
    EXPECT_EQ(Allocator()->GetVoiceCount(), 0);
    EXPECT_EQ(bank.Cache(Bank::Streamed)->GetReferenceCount(), uses) << "freed with the voice";
}

// With a release time of zero, the first tick after the note-off must both set the flag at byte
// 161 and bring the value at byte 156 to 0, with no fade in between.
TEST_F(PM1Voices, AReleaseWithZeroReleaseTimeCutsAtOnce)
{
    AddPM1Layers(patch->GetOscillator(), {{Bank::ShortMono}});
    SetTestValue(patch->GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 0);
    Keyboard(0x90, 60, 100);
    for (int i = 0; i < 15; ++i)
        Tick();
    Voice* voice = Newest();
    ASSERT_NE(voice, nullptr);
    const std::size_t block = VoiceOffset(voice);
    EXPECT_EQ(Ring<uint8_t>(block + 161), 0);
    // The value has to be above zero before the release, or the 0 expected later would also fit a
    // note that never sounded.
    EXPECT_GT(Ring<int16_t>(block + 156), 0);
    Keyboard(0x80, 60, 64);
    Tick();
    EXPECT_EQ(Ring<uint8_t>(block + 161), 1) << "the stolen flag";
    EXPECT_EQ(Ring<int16_t>(block + 156), 0);
    // The voice gets only 40 ticks to disappear here, against 400 in the tests that leave the
    // release time alone.
    for (int i = 0; i < 40 && Allocator()->GetVoiceCount() > 0; ++i)
        Tick();
    EXPECT_EQ(Allocator()->GetVoiceCount(), 0);
}
} // namespace
} // namespace Quorvane
