/*
 * Assembles the piano type from five oscillators, a filter, an amp with its envelope, voice
 * modulators and a set of keybed, resonance, trim and output parameters, and moves them to and
 * from a protobuf message. The constructor links members as children and registers the parameters
 * with their defaults; the destructor undoes the links before the members go away. Store and
 * Recall walk the same fields, so a new setting needs an entry in the constructor and in both of
 * them. No audio is computed here.
 */
#include "SubRate/Components/VldPianoType/VldPianoType.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/MessageOrDefault.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"

#include <algorithm>
#include <string>

namespace Quorvane
{
namespace
{
using PianoMessage = TavuProtocolMessage::VldPianoType;

// Ends in 0, because GetAssociatedDatabaseTypes hands out a bare pointer without a length.
const int kPianoTypeDatabaseTypes[] = {VldPianoType::kDatabaseType, 0};
constexpr StringListTable<PianoMessage::KeybedSize, int, 3> kKeybedSizeList{
    {"88 Keys", "92 Keys", "97 Keys"}};
constexpr StringListTable<PianoMessage::OutputSelect, int, 4> kOutputSelectList{
    {"Stereo", "Left", "Right", "L + R"}};
const char* const kLevelNames[VldPianoType::kNumStringResonanceLevels] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};

// Falls back to one list when there is no patch or the patch has no voice model. It runs in the
// constructor's initializer list, so it must depend on nothing but its argument.
int ModuloListsOf(const ProgramPatchBase* patch)
{
    const VoiceModelBase* model = patch != nullptr ? patch->GetVoiceModel() : nullptr;
    return model != nullptr ? model->GetNumModuloLists() : 1;
}
} // namespace

const ParameterDescriptor& VldPianoType::KeybedSizeDescriptor()
{
    // Built on first use and deliberately never deleted: parameters keep pointing at the
    // descriptor, even while other statics are being destroyed at exit. The count has to match the
    // table's size. The other descriptors here follow the same scheme.
    static const auto& instance = *new FixedStringListParameterDescriptor(
        "Vld Keybed Size", kKeybedSizeList.GetNames(), 3, &kKeybedSizeList, true);
    return instance;
}

const ParameterDescriptor& VldPianoType::OutputSelectDescriptor()
{
    static const auto& instance = *new FixedStringListParameterDescriptor(
        "Vld Output Select", kOutputSelectList.GetNames(), 4, &kOutputSelectList, false);
    return instance;
}

// Shared by all seven trims, so a new range here changes each of them: -48 to +6 dB.
const ParameterDescriptor& VldPianoType::TrimDescriptor()
{
    static const auto& instance = *new GainDecibelParameterDescriptor("Trim", -48.0f, 6.0f, true);
    return instance;
}

// Limits the choice to MIDI keys 83 to 108, so kDefaultLastNoteWithDamper has to lie in that range
// as well.
const ParameterDescriptor& VldPianoType::LastDamperNoteDescriptor()
{
    static const auto& instance = *new MidiKeyParameterDescriptor("Last Damper Note", 83, 108, false);
    return instance;
}

// The VoiceModulators base receives this object before any member below it exists. ModuloListsOf
// copes with a null patch or a patch without a model when the envelope is built.
VldPianoType::VldPianoType(ProgramPatchBase* patch)
    : StorableServerObject("Piano Type"), VoiceModulators(this, patch), mPianoOsc("Piano Osc"),
      mResonanceOsc("Resonance Osc"), mNoteReleaseOsc("Note Release Osc"),
      mMechanicalNoiseOsc("Mechanical Noise Osc"), mDamperNoiseOsc("Damper Noise Osc"),
      mStringResonanceGroup("String Resonance Levels"), mFilter("Filter"), mAmp(this, "Amp", 100.0f, false),
      mAmpEG(this, "Amp EG", ModuloListsOf(patch))
{
    // Children take their index from the order of these calls, so inserting one in the middle
    // shifts the ones after it.
    AddChildObject(&GetMutableModulators());
    AddChildObject(&GetModulationMatrix());
    AddChildObject(&mPianoOsc);
    AddChildObject(&mResonanceOsc);
    AddChildObject(&mNoteReleaseOsc);
    AddChildObject(&mMechanicalNoiseOsc);
    AddChildObject(&mDamperNoiseOsc);
    const ParameterDescriptor* percent = &*PercentParameterDescriptor::UnsignedNonModulatableInstance;
    // The levels are registered with the group rather than with this object, which makes them the
    // group's children. kLevelNames must have a name for each. The default of 100 is repeated in
    // Recall for missing entries.
    for (int i = 0; i < kNumStringResonanceLevels; ++i)
        mStringResonanceGroup.RegisterParameter(mStringResonanceLevels[i], kLevelNames[i], percent,
                                                ParameterValue(100), Enabled);
    AddChildObject(&mStringResonanceGroup);
    AddChildObject(&mFilter);
    AddChildObject(&mAmp);
    AddChildObject(&mAmpEG);
    RegisterParameter(mKeybedSize, "Keybed Size", &KeybedSizeDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mResonanceAttack, "Resonance Attack", percent, ParameterValue(40), Enabled);
    RegisterParameter(mResonanceRelease, "Resonance Release", percent, ParameterValue(30), Enabled);
    RegisterParameter(mRepedalScale, "Repedal Scale", percent, ParameterValue(50), Enabled);
    const ParameterDescriptor* trim = &TrimDescriptor();
    // The trims start at 0 dB, which leaves the gain unchanged.
    RegisterParameter(mDamperResonanceTrim, "Damper Resonance Trim", trim, ParameterValue(0), Enabled);
    RegisterParameter(mMechanicalNoiseTrim, "Mechanical Noise Trim", trim, ParameterValue(0), Enabled);
    RegisterParameter(mNoteReleaseTrim, "Note Release Trim", trim, ParameterValue(0), Enabled);
    RegisterParameter(mDamperDownNoiseTrim, "Damper Down Noise Trim", trim, ParameterValue(0), Enabled);
    RegisterParameter(mDamperUpNoiseTrim, "Damper Up Noise Trim", trim, ParameterValue(0), Enabled);
    RegisterParameter(mDamperResonanceTrimUnaCorda, "Damper Resonance Trim Una Corda", trim,
                      ParameterValue(0), Enabled);
    RegisterParameter(mNoteReleaseTrimUnaCorda, "Note Release Trim Una Corda", trim, ParameterValue(0),
                      Enabled);
    RegisterParameter(mLastNoteWithDamper, "Last Note With Damper", &LastDamperNoteDescriptor(),
                      ParameterValue(kDefaultLastNoteWithDamper), Enabled);
    RegisterParameter(mOutputSelect, "Output Select", &OutputSelectDescriptor(), ParameterValue(0), Enabled);
}

VldPianoType::~VldPianoType()
{
    // Comes first, while the modulators and the parameters they act on still exist.
    UninitializeModulationContext();
    GetMutableModulators().DeleteAllModulators();
    // The levels are members of this object, not of the group, so the group has to let go of them
    // before they are destroyed.
    mStringResonanceGroup.RemoveChildObject(0, mStringResonanceGroup.GetNumChildObjects(), false);
    // Unlinks the remaining children in the same way, as they are members or part of a base and
    // not separately allocated.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const int* VldPianoType::GetAssociatedDatabaseTypes() const
{
    return kPianoTypeDatabaseTypes;
}

// Expects a message without string resonance levels: those are appended, while the other fields
// are overwritten or filled in place.
void VldPianoType::Store(PianoMessage& message) const
{
    GetModulators().Store(message.mutable_voice_modulator());
    mPianoOsc.Store(*message.mutable_osc());
    mResonanceOsc.Store(*message.mutable_resonance_osc());
    mNoteReleaseOsc.Store(*message.mutable_note_release_osc());
    mMechanicalNoiseOsc.Store(*message.mutable_mechanical_noise_osc());
    mDamperNoiseOsc.Store(*message.mutable_damper_noise_osc());
    // The filter goes through its own VLD form, so this call and RecallVLDFilter have to stay a
    // pair.
    mFilter.StoreVLDFilter(*message.mutable_filter());
    mAmp.Store(*message.mutable_amp());
    mAmpEG.Store(*message.mutable_amp_eg());
    mKeybedSize.StoreParameter(message.mutable_keybed_size());
    mRepedalScale.StoreParameter(message.mutable_resonance_repedal_scale_percent());
    mResonanceAttack.StoreParameter(message.mutable_resonance_attack_percent());
    mResonanceRelease.StoreParameter(message.mutable_resonance_release_percent());
    mDamperResonanceTrim.StoreParameter(message.mutable_damper_resonance_trim_db());
    mMechanicalNoiseTrim.StoreParameter(message.mutable_mechanical_noise_trim_db());
    mNoteReleaseTrim.StoreParameter(message.mutable_note_release_trim_db());
    mDamperDownNoiseTrim.StoreParameter(message.mutable_damper_down_noise_trim_db());
    mDamperUpNoiseTrim.StoreParameter(message.mutable_damper_up_noise_trim_db());
    // Appends the levels in index order; the position in the repeated field is all that tells
    // Recall which level an entry belongs to.
    for (const IntParameter& level : mStringResonanceLevels)
        level.StoreParameter(message.add_string_resonance_tone_level_percent());
    mDamperResonanceTrimUnaCorda.StoreParameter(message.mutable_damper_resonance_trim_una_corda_db());
    mNoteReleaseTrimUnaCorda.StoreParameter(message.mutable_note_release_trim_una_corda_db());
    mLastNoteWithDamper.StoreParameter(message.mutable_last_note_with_damper());
    mOutputSelect.StoreParameter(message.mutable_output_select());
}

void VldPianoType::Recall(const PianoMessage& message)
{
    // Needs no presence check, since a protobuf getter returns the default message for an unset
    // field.
    GetMutableModulators().Recall(message.voice_modulator());
    // From here on an absent field is replaced by a default message, so messages that lack newer
    // fields can still be recalled.
    mPianoOsc.Recall(MessageOrDefault(message.has_osc(), message.osc()));
    mResonanceOsc.Recall(MessageOrDefault(message.has_resonance_osc(), message.resonance_osc()));
    mNoteReleaseOsc.Recall(MessageOrDefault(message.has_note_release_osc(), message.note_release_osc()));
    mMechanicalNoiseOsc.Recall(
        MessageOrDefault(message.has_mechanical_noise_osc(), message.mechanical_noise_osc()));
    mDamperNoiseOsc.Recall(MessageOrDefault(message.has_damper_noise_osc(), message.damper_noise_osc()));
    mFilter.RecallVLDFilter(MessageOrDefault(message.has_filter(), message.filter()));
    mAmpEG.Recall(MessageOrDefault(message.has_amp_eg(), message.amp_eg()));
    mAmp.Recall(MessageOrDefault(message.has_amp(), message.amp()));
    mKeybedSize.RecallParameter(MessageOrDefault(message.has_keybed_size(), message.keybed_size()));
    mRepedalScale.RecallParameter(MessageOrDefault(message.has_resonance_repedal_scale_percent(),
                                                   message.resonance_repedal_scale_percent()));
    mResonanceAttack.RecallParameter(
        MessageOrDefault(message.has_resonance_attack_percent(), message.resonance_attack_percent()));
    mResonanceRelease.RecallParameter(
        MessageOrDefault(message.has_resonance_release_percent(), message.resonance_release_percent()));
    mDamperResonanceTrim.RecallParameter(
        MessageOrDefault(message.has_damper_resonance_trim_db(), message.damper_resonance_trim_db()));
    mMechanicalNoiseTrim.RecallParameter(
        MessageOrDefault(message.has_mechanical_noise_trim_db(), message.mechanical_noise_trim_db()));
    mNoteReleaseTrim.RecallParameter(
        MessageOrDefault(message.has_note_release_trim_db(), message.note_release_trim_db()));
    mDamperDownNoiseTrim.RecallParameter(
        MessageOrDefault(message.has_damper_down_noise_trim_db(), message.damper_down_noise_trim_db()));
    mDamperUpNoiseTrim.RecallParameter(
        MessageOrDefault(message.has_damper_up_noise_trim_db(), message.damper_up_noise_trim_db()));
    mDamperResonanceTrimUnaCorda.RecallParameter(MessageOrDefault(
        message.has_damper_resonance_trim_una_corda_db(), message.damper_resonance_trim_una_corda_db()));
    mNoteReleaseTrimUnaCorda.RecallParameter(MessageOrDefault(message.has_note_release_trim_una_corda_db(),
                                                              message.note_release_trim_una_corda_db()));
    // An absent note gets the same default key as in the constructor instead of going through
    // MessageOrDefault like the other parameters. The address comparison covers a recall from the
    // shared default message.
    if (&message == &PianoMessage::default_instance() || !message.has_last_note_with_damper())
        mLastNoteWithDamper.SetValue(ParameterValue(kDefaultLastNoteWithDamper), ChangeTypeInternal, false);
    else
        mLastNoteWithDamper.RecallParameter(message.last_note_with_damper());
    mOutputSelect.RecallParameter(MessageOrDefault(message.has_output_select(), message.output_select()));
    // Entries past the 17 levels are ignored; missing ones are full level.
    const int stored =
        std::min(message.string_resonance_tone_level_percent_size(), kNumStringResonanceLevels);
    // Together the two loops set each level once, so none keeps its value from before the recall.
    // With 5 stored entries, levels 0 to 4 are read and 5 to 16 become 100; with 20, the first 17
    // are read and the second loop does nothing.
    for (int i = 0; i < stored; ++i)
        mStringResonanceLevels[i].RecallParameter(message.string_resonance_tone_level_percent(i));
    for (int i = stored; i < kNumStringResonanceLevels; ++i)
        mStringResonanceLevels[i].SetValue(ParameterValue(100), ChangeTypeInternal, false);
}
} // namespace Quorvane
