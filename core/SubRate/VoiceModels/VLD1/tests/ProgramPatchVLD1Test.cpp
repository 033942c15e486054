/*
 * Tests the piano patch from the outside: its child tree and defaults, its answers to the voice
 * framework, its cost estimate, its stored form and the link between the piano type selection and
 * the sound library. The plain tests build a Program and hand it to the patches they make; those
 * that select piano types use a fixture with a real library, made known to the patch through a
 * global pointer. The voice model, its registry and the piano type edit flag are shared by the
 * whole process, so the tests that touch them allow for or restore their state.
 */
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"

#include "Bank/Program.h"
#include "Database/SoundLibrary.h"
#include "SubRate/Components/Modulator/DynamicModulatorList.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <Poco/Path.h>
#include <Poco/UUID.h>

#include <memory>
#include <string>

namespace Quorvane
{
namespace
{
// Edits go through SetValue as an internal change, which notifies listeners; the pan test counts
// those notices.
void SetPatchValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Counts notices, not distinct values, so a change that bounces back between two linked parameters
// shows up as an extra count. A counter has to be removed from its parameter before it goes out of
// scope.
struct ValueCounter : Object::Listener
{
    void ObjectValueChanged(Object* /*object*/) override { ++changes; }
    int changes = 0;
};

// A sound library on a real SQLite file of the test's own.
class PianoPatchWithLibrary : public ::testing::Test
{
  protected:
    PianoPatchWithLibrary() : library(Poco::Path(folder.Path() + "/"), nullptr)
    {
        // The patch looks up piano types through this global pointer, so it must be set before a
        // test selects, stores or recalls one.
        SoundLibraryBase::SetEngineSoundLibrary(&library);
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while the
    // library still exists and later tests do not find a dangling one.
    ~PianoPatchWithLibrary() override { SoundLibraryBase::SetEngineSoundLibrary(nullptr); }

    // A piano-type record: keybed `keybed`, last damper `lastDamper`.
    long long StorePianoType(int keybed, int lastDamper)
    {
        // A throwaway patch: only the record written from its piano type remains after the call.
        // The return value is the new row, which the tests expect to be above 0.
        ProgramPatchVLD1 owner(&program);
        VldPianoType& source = owner.GetPianoType();
        SetPatchValue(source.GetKeybedSize(), keybed);
        SetPatchValue(source.GetLastNoteWithDamper(), lastDamper);
        return source.WriteToDatabase(0, nullptr);
    }

    const SoundLibraryBase& Library() const { return library; }

    // Declared before the library, whose constructor needs the folder's path. Members are
    // destroyed in reverse order, so the library is also gone before its folder.
    Testing::TemporaryFolder folder{"quorvane-vld1"};
    SoundLibrary library;
    Program program;
};

TEST(PianoPatch, ItsTreeParametersAndDefaultsFollowTheTable)
{
    Program program;
    ProgramPatchVLD1 patch(&program);
    // Counts back from the end: 1 output, 3 note tables, 18 parameters, and 2 for the piano type
    // select and the piano type itself. This way the test does not depend on how many children the
    // base class puts in front.
    const int first = patch.GetNumChildObjects() - 1 - 3 - 18 - 2;
    ASSERT_GT(first, 0);
    EXPECT_STREQ(patch.GetMutableChildObject(first)->GetName(), "Piano Type Select");
    EXPECT_EQ(patch.GetMutableChildObject(first + 1), &patch.GetPianoType());
    const char* const names[] = {"Volume",
                                 "Pan",
                                 "Stereo Perspective",
                                 "Lid Position",
                                 "Release Time",
                                 "Velocity Bias",
                                 "Velocity Intensity",
                                 "Damper Resonance",
                                 "Damper Resonance Level",
                                 "Damper Noise",
                                 "Damper Noise Level",
                                 "Mechanical Noise",
                                 "Mechanical Noise Level",
                                 "Note Release",
                                 "Note Release Level",
                                 "String Resonance",
                                 "String Resonance Depth",
                                 "Use Una Corda",
                                 "Filter Frequency Note Table",
                                 "Pitch Note Table",
                                 "Amp Level Table",
                                 "Output"};
    // The 22 names are the 18 parameters, the 3 tables and the output, found at children first + 2
    // to first + 23.
    for (int i = 0; i < 22; ++i)
        EXPECT_STREQ(patch.GetMutableChildObject(first + 2 + i)->GetName(), names[i]) << i;
    EXPECT_EQ(patch.GetMutableChildObject(patch.GetNumChildObjects() - 1), &patch.GetPanOutput());
    // Goes through all children, because the check of the last one would not notice the output
    // being added a second time further up.
    int outputs = 0;
    for (int i = 0; i < patch.GetNumChildObjects(); ++i)
        outputs += patch.GetMutableChildObject(i) == &patch.GetPanOutput() ? 1 : 0;
    EXPECT_EQ(outputs, 1);

    EXPECT_EQ(patch.GetLidPosition().GetInt(), 100);
    EXPECT_EQ(patch.GetDamperResonance().GetInt(), 1);
    EXPECT_EQ(patch.GetStringResonance().GetInt(), 0);
    EXPECT_EQ(patch.GetUseUnaCorda().GetInt(), 0);
    EXPECT_EQ(patch.GetPianoTypeSelect().GetValue().ToInt64(), 0);
    // Volume counts in tenths of a decibel, so -850 is -85 dB; the store test below shows the same
    // scale, with -125 written as -12.5.
    EXPECT_EQ(patch.GetVolume().GetParameterDescriptor()->GetMinValue(), -850);
    // The child is named "Volume" in the tree, while its descriptor carries a different name.
    EXPECT_STREQ(patch.GetVolume().GetParameterDescriptor()->GetName(), "PanOutput Level");
    EXPECT_EQ(patch.GetNoteReleaseLevel().GetParameterDescriptor()->GetMinValue(), -480);
    EXPECT_EQ(patch.GetNoteReleaseLevel().GetParameterDescriptor()->GetMaxValue(), 60);
    EXPECT_EQ(patch.GetStereoPerspective().GetParameterDescriptor()->ConvertValueToText(ParameterValue(1)),
              "Audience");
    EXPECT_FALSE(patch.GetPianoType().GetPianoOsc().GetFrequencyOffset().IsEnabled());
    EXPECT_FALSE(patch.GetPianoType().GetMechanicalNoiseOsc().GetUseAlternateOffset().IsEnabled());
}

TEST(PianoPatch, CapabilitiesAnswerAsAPiano)
{
    Program program;
    ProgramPatchVLD1 patch(&program);
    // Note 88 becomes the last one with a damper. The two checks below sit on either side of that
    // border: 88 is damped at key-up, while 89 has no damper and rings on.
    SetPatchValue(patch.GetPianoType().GetLastNoteWithDamper(), 88);
    EXPECT_FALSE(patch.ShouldHold(88));
    EXPECT_TRUE(patch.ShouldHold(89));
    // A low and a high note give the same limit.
    EXPECT_EQ(patch.GetRestrikeLimitForNote(30), 3);
    EXPECT_EQ(patch.GetRestrikeLimitForNote(100), 3);
    EXPECT_FALSE(patch.CanDoMonoLegato());
    EXPECT_FALSE(patch.CanDoUnison());
    EXPECT_TRUE(patch.CanDoChord());
    EXPECT_TRUE(patch.CanDoHalfDamper());
    EXPECT_TRUE(patch.CanDoTriggerOnKeyOff());
    EXPECT_EQ(patch.GetTriggerType(60), 2);
    EXPECT_EQ(patch.GetExclusiveGroup(60), 0);
    EXPECT_TRUE(patch.GetEnableHalfDamperDefault());
    EXPECT_EQ(patch.GetEnableHalfDamper().GetInt(), 1);
    // The answer follows the patch's own switch, which is off by default; the test shows both
    // states.
    EXPECT_FALSE(patch.CanDoUnaCorda(nullptr));
    SetPatchValue(patch.GetUseUnaCorda(), 1);
    EXPECT_TRUE(patch.CanDoUnaCorda(nullptr));
    EXPECT_EQ(patch.GetVoiceModel(), VoiceModelVLD1::GetInstance());
    EXPECT_EQ(patch.GetNumVoiceModelSpecificVoiceModulators(), 4);
    EXPECT_EQ(patch.GetVoiceModelSpecificVoiceModulator(0)->GetModulatorName(), "Amp EG");
    EXPECT_EQ(patch.GetVoiceModelSpecificVoiceModulator(3)->GetModulatorName(), "Amp Level Note Table");
    // Four sources have indices 0 to 3. The first index past them gives the shared "off" source
    // instead of null, so a caller can use the result without a check.
    EXPECT_EQ(patch.GetVoiceModelSpecificVoiceModulator(4), ModulationSourceOff::GetInstance());
    EXPECT_TRUE(patch.GetVoiceModelSpecificVoiceModulator(1)->IsVoiceSource());
}

TEST(PianoPatch, TheModelGivesItsIdentitySizesAndCosts)
{
    VoiceModelVLD1* model = VoiceModelVLD1::GetInstance();
    EXPECT_EQ(model->GetVoiceModelType(), 5);
    EXPECT_STREQ(model->GetVoiceModelName(), "VLD-2 Premium Piano");
    EXPECT_STREQ(model->GetVoiceModelTag(), "VLD-2");
    // These two sizes have to agree with the voice and patch audio-rate structs, whose
    // static_asserts hold them at 256 and 80 bytes.
    EXPECT_EQ(model->GetVoiceModelSpecificVoiceAudioRateParamsSize(), 256u);
    EXPECT_EQ(model->GetVoiceModelSpecificPatchAudioRateParamsSize(), 80u);
    EXPECT_TRUE(model->HasPatchAudioRateProcess());
    EXPECT_EQ(model->GetNumMidiChannels(), 1);
    EXPECT_EQ(model->GetNumModuloLists(), 12);
    EXPECT_EQ(model->GetProgramPatchSize(), sizeof(ProgramPatchVLD1));
    EXPECT_EQ(model->GetVoiceCost(), Cost(8000, 3500));
    EXPECT_EQ(model->GetPatchCost(), Cost(7000, 10000));
    Program program;
    // The caller owns the created patch. The Program is declared first and so outlives it.
    std::unique_ptr<ProgramPatchBase> patch(model->CreateProgramPatch(&program));
    ASSERT_NE(dynamic_cast<ProgramPatchVLD1*>(patch.get()), nullptr);

    VoiceModelManager* registry = VoiceModelManager::GetInstance();
    ASSERT_NE(registry, nullptr);
    // The registry is shared by the whole process, so another test may already have registered the
    // model; index 0 means it is absent. Past this point it is registered in either case, which is
    // why the last check can expect a refusal.
    if (registry->GetVoiceModelIndex(5) == 0)
        EXPECT_TRUE(registry->RegisterNewVoiceModel(model));
    EXPECT_EQ(registry->GetVoiceModel(registry->GetVoiceModelIndex(5)), model);
    EXPECT_FALSE(registry->RegisterNewVoiceModel(model)) << "a second registration is refused";
}

TEST(PianoPatch, TheVoiceEstimateAddsTheAmpAndThePianoTypesModulators)
{
    Program program;
    ProgramPatchVLD1 patch(&program);
    VoiceModulatorList& modulators = patch.GetPianoType().GetMutableModulators();
    // The exact count matters, because the expected cost below includes a fixed charge for each of
    // the 3 modulators.
    ASSERT_EQ(modulators.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    // Types whose sub-rate costs sum to 900 are not needed: the estimate is
    // the list's sum whatever the types.
    const int32_t modulatorCost = modulators.GetTotalSubRateCost();
    const Cost amp = patch.GetPianoType().GetAmp().GetVoiceCostEstimate();
    // On top of the model's own 8000 and 3500, the amp adds to both rates, while modulators add
    // only to the sub-rate side: their summed cost plus 400 each. With three of them the fixed
    // sub-rate part is 3500 + 1200 = 4700.
    EXPECT_EQ(patch.GetVoiceCostEstimate(),
              Cost(8000 + amp.audioRateCost, 3500 + modulatorCost + 3 * 400 + amp.subRateCost));
}

TEST(PianoPatch, StoreAndRecallGiveBackEveryParameterAndTheNoteTables)
{
    Program program;
    ProgramPatchVLD1 patch(&program);
    // values[i] belongs to parameters[i], in the order of the child tree. Lid position 70, damper
    // resonance 0, string resonance 1 and una corda 1 all differ from the defaults checked above,
    // so a parameter that Store or Recall leaves out shows up in the copy.
    const int values[18] = {-125, -40, 1, 70, -30, 55, -20, 0, -60, 0, 30, 0, -15, 0, 45, 1, -90, 1};
    Object* parameters[18] = {&patch.GetVolume(),
                              &patch.GetPan(),
                              &patch.GetStereoPerspective(),
                              &patch.GetLidPosition(),
                              &patch.GetReleaseTime(),
                              &patch.GetVelocityBias(),
                              &patch.GetVelocityIntensity(),
                              &patch.GetDamperResonance(),
                              &patch.GetDamperResonanceLevel(),
                              &patch.GetDamperNoise(),
                              &patch.GetDamperNoiseLevel(),
                              &patch.GetMechanicalNoise(),
                              &patch.GetMechanicalNoiseLevel(),
                              &patch.GetNoteRelease(),
                              &patch.GetNoteReleaseLevel(),
                              &patch.GetStringResonance(),
                              &patch.GetStringResonanceDepth(),
                              &patch.GetUseUnaCorda()};
    for (int i = 0; i < 18; ++i)
        SetPatchValue(*parameters[i], values[i]);
    // Each table gets a different note and value, so tables swapped in Store or Recall would be
    // noticed. Note 127 also covers the last entry for MIDI notes.
    SetPatchValue(patch.GetFilterFrequencyNoteTable().GetEntry(60), 1234);
    SetPatchValue(patch.GetPitchNoteTable().GetEntry(61), -10000);
    SetPatchValue(patch.GetAmpLevelNoteTable().GetEntry(127), 500);
    TavuProtocolMessage::VLD1Model message;
    patch.Store(message);
    EXPECT_EQ(message.piano_type_uuid(), std::string(16, '\0')) << "no piano type";
    EXPECT_FALSE(message.pan().has_random());

    // Decoding the bytes with protoc and the .proto definition checks the field names and the
    // written form independently of the generated C++ class, which a round trip through Recall
    // alone would not do.
    const std::string text =
        Testing::DecodeWithProtoc("TavuProtocolMessage.VLD1Model", "SubRate/VoiceModels/VLD1/VLD1Model.proto",
                                  message.SerializeAsString());
    // Levels are written in decibels while the parameters count in tenths: volume -125 becomes
    // -12.5 and resonance depth -90 becomes -9.
    for (const char* field :
         {"common {", "piano_type_uuid: \"\\000", "use_una_corda {", "damper_resonance_on {",
          "stereo_perspective {", "volume_db {", "value: -12.5", "pan {", "pan_signed_percent {",
          "lid_position_percent {", "string_resonance_depth_db {", "value: -9",
          "filter_frequency_note_table {", "amp_level_note_table {", "pitch_note_table {"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;

    // A fresh patch, so that the values found in it can only come from its defaults or from the
    // message.
    ProgramPatchVLD1 copy(&program);
    copy.Recall(message);
    Object* recalled[18] = {&copy.GetVolume(),
                            &copy.GetPan(),
                            &copy.GetStereoPerspective(),
                            &copy.GetLidPosition(),
                            &copy.GetReleaseTime(),
                            &copy.GetVelocityBias(),
                            &copy.GetVelocityIntensity(),
                            &copy.GetDamperResonance(),
                            &copy.GetDamperResonanceLevel(),
                            &copy.GetDamperNoise(),
                            &copy.GetDamperNoiseLevel(),
                            &copy.GetMechanicalNoise(),
                            &copy.GetMechanicalNoiseLevel(),
                            &copy.GetNoteRelease(),
                            &copy.GetNoteReleaseLevel(),
                            &copy.GetStringResonance(),
                            &copy.GetStringResonanceDepth(),
                            &copy.GetUseUnaCorda()};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(recalled[i]->GetValue().ToInt32(), values[i]) << parameters[i]->GetName();
    EXPECT_EQ(copy.GetFilterFrequencyNoteTable().GetEntry(60).GetInt(), 1234);
    EXPECT_EQ(copy.GetPitchNoteTable().GetEntry(61).GetInt(), -10000);
    EXPECT_EQ(copy.GetAmpLevelNoteTable().GetEntry(127).GetInt(), 500);
    // The output's pan is checked apart from the patch's own, since Recall has to bring both to
    // the same value.
    EXPECT_EQ(copy.GetPanOutput().GetPan().GetInt(), -40) << "the output follows the recalled pan";
}

TEST(PianoPatch, AMessageWithoutItsSwitchesTurnsThemOff)
{
    Program program;
    ProgramPatchVLD1 patch(&program);
    SetPatchValue(patch.GetLidPosition(), 30);
    // Protobuf gives 0 for a field that is not set, and Recall writes that value instead of
    // keeping the old one. Lid position therefore goes from 30 to 0, and damper resonance from its
    // default 1 to 0.
    patch.Recall(TavuProtocolMessage::VLD1Model());
    EXPECT_EQ(patch.GetDamperResonance().GetInt(), 0);
    EXPECT_EQ(patch.GetNoteRelease().GetInt(), 0);
    EXPECT_EQ(patch.GetLidPosition().GetInt(), 0);
    EXPECT_EQ(patch.GetVolume().GetInt(), 0);
}

TEST(PianoPatch, PatchPanAndOutputPanFollowEachOtherOnce)
{
    Program program;
    ProgramPatchVLD1 patch(&program);
    ValueCounter patchPan;
    ValueCounter outputPan;
    patch.GetPan().AddListener(&patchPan);
    patch.GetPanOutput().GetPan().AddListener(&outputPan);
    // One edit from each side follows, as the link has to work in both directions.
    SetPatchValue(patch.GetPan(), 25);
    EXPECT_EQ(patch.GetPanOutput().GetPan().GetInt(), 25);
    SetPatchValue(patch.GetPanOutput().GetPan(), -60);
    EXPECT_EQ(patch.GetPan().GetInt(), -60);
    // Two edits, each seen once by each listener, make 2 and 2. If the follower's change were sent
    // back as a new change, the counts would be higher.
    EXPECT_EQ(patchPan.changes, 2);
    EXPECT_EQ(outputPan.changes, 2);
    // The counters are destroyed before the patch, so they have to be taken off while both still
    // exist.
    patch.GetPan().RemoveListener(&patchPan);
    patch.GetPanOutput().GetPan().RemoveListener(&outputPan);
}

TEST(PianoPatch, PianoTypeEditingFollowsTheClassWideFlag)
{
    Program program;
    // The flag is static and could have been left on, so the test sets its own starting point.
    ProgramPatchVLD1::SetEnablePianoTypeEdit(false);
    // Held by pointer so that it can be deleted in the middle of the test while the second patch
    // lives on.
    auto first = std::make_unique<ProgramPatchVLD1>(&program);
    EXPECT_FALSE(first->GetPianoType().IsEnabled());
    ProgramPatchVLD1::SetEnablePianoTypeEdit(true);
    EXPECT_TRUE(first->GetPianoType().IsEnabled());
    ProgramPatchVLD1 second(&program);
    EXPECT_TRUE(second.GetPianoType().IsEnabled()) << "a new patch takes the flag";
    ProgramPatchVLD1::SetEnablePianoTypeEdit(false);
    EXPECT_FALSE(first->GetPianoType().IsEnabled());
    EXPECT_FALSE(second.GetPianoType().IsEnabled());
    first.reset();
    // Setting the flag reaches every live patch, so a destroyed one must have left the list by
    // now; otherwise this call would touch freed memory.
    ProgramPatchVLD1::SetEnablePianoTypeEdit(true);
    EXPECT_TRUE(second.GetPianoType().IsEnabled()) << "a deleted patch left the registry";
    // Leaves the flag off for the tests that run after this one.
    ProgramPatchVLD1::SetEnablePianoTypeEdit(false);
}

TEST_F(PianoPatchWithLibrary, SelectingARecordCopiesItWithoutWritingTheSelectionBack)
{
    const long long row = StorePianoType(2, 100);
    ASSERT_GT(row, 0);
    SoundLibraryBase::Record record;
    ASSERT_TRUE(library.ReadRecord(row, record));
    EXPECT_EQ(static_cast<int>(record.data_type()), 7);

    ProgramPatchVLD1 patch(&program);
    ValueCounter selections;
    patch.GetPianoTypeSelect().AddListener(&selections);
    // Calls SetValue directly, because the row is a long long and the helper takes an int.
    patch.GetPianoTypeSelect().SetValue(ParameterValue(row), Object::ChangeTypeInternal, false);
    EXPECT_EQ(patch.GetPianoType().GetKeybedSize().GetInt(), 2);
    EXPECT_EQ(patch.GetPianoType().GetLastNoteWithDamper().GetInt(), 100);
    EXPECT_EQ(patch.GetPianoType().GetCopiedFromDatabaseRowId(), row);
    EXPECT_EQ(patch.GetPianoTypeSelect().GetValue().ToInt64(), row);
    // Copying the record gives the piano type a new database id, and its notice leads back to the
    // selection. One change means that this notice was not written back as a second edit.
    EXPECT_EQ(selections.changes, 1) << "the copy's database-id notice does not write back";
    patch.GetPianoTypeSelect().RemoveListener(&selections);

    // Stored as the record's UUID, recalled into a patch of its own.
    TavuProtocolMessage::VLD1Model message;
    patch.Store(message);
    Poco::UUID uuid;
    // Takes the UUID from the message's raw bytes, to compare it with the one the library holds
    // for the row.
    uuid.copyFrom(message.piano_type_uuid().data());
    EXPECT_EQ(uuid, Library().GetUuidOfRow(row));
    ProgramPatchVLD1 recalled(&program);
    recalled.Recall(message);
    EXPECT_EQ(recalled.GetPianoTypeSelect().GetValue().ToInt64(), row);
    EXPECT_EQ(recalled.GetPianoType().GetKeybedSize().GetInt(), 2);

    // Another record chosen through the piano type itself comes back into
    // the selection.
    const long long other = StorePianoType(1, 90);
    // The opposite direction from before: here the copy comes first and the selection has to
    // follow it.
    ASSERT_TRUE(recalled.GetPianoType().CopyFromDatabase(other, Object::ChangeTypeInternal));
    EXPECT_EQ(recalled.GetPianoTypeSelect().GetValue().ToInt64(), other);
    EXPECT_EQ(recalled.GetPianoType().GetKeybedSize().GetInt(), 1);
}

TEST_F(PianoPatchWithLibrary, StoredUuidsThatNameNoRecordSelectNone)
{
    const long long row = StorePianoType(2, 100);
    ProgramPatchVLD1 patch(&program);
    // Differs from the stored record's keybed size of 2, so a copy made by mistake would be
    // visible.
    SetPatchValue(patch.GetPianoType().GetKeybedSize(), 1);
    struct Case
    {
        std::string bytes;
        const char* why;
    };
    // A well-formed UUID that no record in this library was given.
    Poco::UUID stranger("0c1a2b3c-4d5e-4f60-8172-8394a5b6c7d8");
    // copyTo writes 16 bytes into the buffer, so the string needs its full length beforehand.
    std::string strangerBytes(16, '\0');
    stranger.copyTo(strangerBytes.data());
    std::string recordBytes(16, '\0');
    Library().GetUuidOfRow(row).copyTo(recordBytes.data());
    // The first two cases hold real record bytes of the wrong length. The 17-byte one begins with
    // the complete UUID, so reading only the first 16 bytes would wrongly find the record.
    const Case cases[] = {{recordBytes.substr(0, 5), "5 bytes"},
                          {recordBytes + "x", "17 bytes"},
                          {strangerBytes, "a UUID without a record"},
                          {std::string(), "absent"}};
    // The cases share one patch. This works because each of them has to leave the selection at 0
    // and the keybed size at 1, which is where the next one starts.
    for (const Case& c : cases)
    {
        TavuProtocolMessage::VLD1Model message;
        message.set_piano_type_uuid(c.bytes);
        patch.Recall(message);
        EXPECT_EQ(patch.GetPianoTypeSelect().GetValue().ToInt64(), 0) << c.why;
        EXPECT_EQ(patch.GetPianoType().GetKeybedSize().GetInt(), 1) << c.why << ": the copy does nothing";
    }
}
} // namespace
} // namespace Quorvane
