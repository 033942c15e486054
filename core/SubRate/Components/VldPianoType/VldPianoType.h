/*
 * Groups the parts of one acoustic piano with its own settings, so that the whole instrument is
 * stored and recalled as one record. The parts are held by value and the accessors return
 * references to them, so a caller edits the piano in place and no reference may outlive it. Store
 * and Recall move the same state to and from the protobuf message.
 */
#pragma once

#include "Object/DatabaseObject.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/AmpEG/AmpEG.h"
#include "SubRate/Components/Filter/VLDFilter/VLDFilter.h"
#include "SubRate/Components/PcmOsc/PcmOsc.h"
#include "SubRate/Components/VldDamperNoiseOsc/VldDamperNoiseOsc.h"
#include "SubRate/Components/VldPianoType/VldPianoType.pb.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"

namespace Quorvane
{
class ParameterDescriptor;
class ProgramPatchBase;

// One acoustic piano: its oscillators, filter, amp and envelope, voice
// modulators (also its modulation context) and the piano's own settings. A
// sound database record of the piano-type type.
class VldPianoType : public StorableServerObject<TavuProtocolMessage::VldPianoType, DatabaseObject, false>,
                     public VoiceModulators
{
  public:
    static constexpr int kDatabaseType = 7;
    // Valid level indices are 0 to 16. Recalling a shorter list sets the remaining levels to 100,
    // and entries past the 17th are ignored.
    static constexpr int kNumStringResonanceLevels = 17;
    // A new piano and a recalled message without this field both end up at 91, inside the allowed
    // range of 83 to 108.
    static constexpr int kDefaultLastNoteWithDamper = 91;

    explicit VldPianoType(ProgramPatchBase* patch);
    ~VldPianoType() override;

    const int* GetAssociatedDatabaseTypes() const override;
    void Store(TavuProtocolMessage::VldPianoType& message) const override;
    void Recall(const TavuProtocolMessage::VldPianoType& message) override;
    // The piano is its own context through VoiceModulators. The cast is needed because the method
    // is const but hands out a mutable context.
    ModulationContext* GetModulationContext() const override { return const_cast<VldPianoType*>(this); }

    static const ParameterDescriptor& KeybedSizeDescriptor();
    static const ParameterDescriptor& OutputSelectDescriptor();
    static const ParameterDescriptor& TrimDescriptor();
    static const ParameterDescriptor& LastDamperNoteDescriptor();

    ProgramPatchBase* GetOwningPatch() const { return GetPatch(); }
    VldOsc& GetPianoOsc() { return mPianoOsc; }
    VldOsc& GetResonanceOsc() { return mResonanceOsc; }
    VldOsc& GetNoteReleaseOsc() { return mNoteReleaseOsc; }
    PcmOsc& GetMechanicalNoiseOsc() { return mMechanicalNoiseOsc; }
    VldDamperNoiseOsc& GetDamperNoiseOsc() { return mDamperNoiseOsc; }
    // The index is not checked, so it must be from 0 to 16.
    IntParameter& GetStringResonanceLevel(int index) { return mStringResonanceLevels[index]; }
    VLDFilter& GetFilter() { return mFilter; }
    VldVoiceAmp& GetAmp() { return mAmp; }
    VldAmpEG& GetAmpEG() { return mAmpEG; }
    IntParameter& GetKeybedSize() { return mKeybedSize; }
    IntParameter& GetResonanceAttack() { return mResonanceAttack; }
    IntParameter& GetResonanceRelease() { return mResonanceRelease; }
    IntParameter& GetRepedalScale() { return mRepedalScale; }
    IntParameter& GetDamperResonanceTrim() { return mDamperResonanceTrim; }
    IntParameter& GetMechanicalNoiseTrim() { return mMechanicalNoiseTrim; }
    IntParameter& GetNoteReleaseTrim() { return mNoteReleaseTrim; }
    IntParameter& GetDamperDownNoiseTrim() { return mDamperDownNoiseTrim; }
    IntParameter& GetDamperUpNoiseTrim() { return mDamperUpNoiseTrim; }
    IntParameter& GetDamperResonanceTrimUnaCorda() { return mDamperResonanceTrimUnaCorda; }
    IntParameter& GetNoteReleaseTrimUnaCorda() { return mNoteReleaseTrimUnaCorda; }
    IntParameter& GetLastNoteWithDamper() { return mLastNoteWithDamper; }
    IntParameter& GetOutputSelect() { return mOutputSelect; }

  private:
    // The child list has the parts and settings in this same order, starting at child 2, and the
    // test compares it name by name.
    VldOsc mPianoOsc;
    VldOsc mResonanceOsc;
    VldOsc mNoteReleaseOsc;
    PcmOsc mMechanicalNoiseOsc;
    VldDamperNoiseOsc mDamperNoiseOsc;
    // Holds the 17 levels as its own children, named by index, so they take one place in the
    // piano's child list.
    ServerObject mStringResonanceGroup;
    IntParameter mStringResonanceLevels[kNumStringResonanceLevels];
    VLDFilter mFilter;
    VldVoiceAmp mAmp;
    VldAmpEG mAmpEG;
    IntParameter mKeybedSize;
    // Starts at 40 in a new piano, but recalling a message without the field gives 0.
    IntParameter mResonanceAttack;
    IntParameter mResonanceRelease;
    IntParameter mRepedalScale;
    IntParameter mDamperResonanceTrim;
    IntParameter mMechanicalNoiseTrim;
    IntParameter mNoteReleaseTrim;
    IntParameter mDamperDownNoiseTrim;
    IntParameter mDamperUpNoiseTrim;
    IntParameter mDamperResonanceTrimUnaCorda;
    // Counts in tenths: -125 is stored as -12.5.
    IntParameter mNoteReleaseTrimUnaCorda;
    IntParameter mLastNoteWithDamper;
    IntParameter mOutputSelect;
};
} // namespace Quorvane
