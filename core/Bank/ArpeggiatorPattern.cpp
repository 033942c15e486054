/*
 * Holds the parameters of a user pattern and feeds them into the engine's edit record. Edits to a
 * step, the fixed motion or the header fields go to the record as they happen, while the length
 * and the fixed tones are written on each sub-rate call, because their modulated values depend on
 * the data passed in. WriteRecord rewrites everything in one go, which also closes a recall.
 * Writers first ask EditRecordOf for the record and do nothing when there is none, so the
 * parameters can be edited, stored and recalled without an engine.
 */
#include "Bank/ArpeggiatorPattern.h"

#include "Bank/Arpeggiator/Arpeggiator.h"
#include "Bank/ArpeggiatorSlotDescriptors.h"
#include "Database/SoundDatabase.pb.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
using namespace ArpeggiatorSlotDescriptors;

// Handed out as a bare pointer with no length, so the 0 has to stay last to mark the end.
constexpr int kArpeggioPatternTypes[] = {TavuProtocolMessage::SoundDatabase::DATA_TYPE_ARPEGGIO_PATTERN, 0};

// The engine's edit record while it plays the user pattern, else none: the
// pattern objects write nothing in the other modes.
ArpPattern* EditRecordOf(::Arpeggiator* engine)
{
    // The engine pointers start as nullptr and stay so until SetEngine, so value changes before
    // that end here. The mode is asked anew on each call, not cached.
    return engine != nullptr && engine->GetUserPatternSource() != nullptr ? &engine->GetEditPattern()
                                                                          : nullptr;
}

template <class Group> void SetAllEnabled(Group& group, int count, bool enabled)
{
    for (int i = 0; i < count; ++i)
        group.GetChild(i).SetEnabled(enabled);
}

// Stored entries recall the first items; the others go back to 0 without
// routes.
template <class Group, class Field> void RecallSwitches(Group& group, int count, const Field& field)
{
    // Entries beyond count are ignored. With 5 stored of 12, items 0 to 4 are recalled and items 5
    // to 11 get the default message.
    const int stored = std::min(field.size(), count);
    for (int i = 0; i < count; ++i)
        group.GetChild(i).RecallParameter(i < stored ? field.Get(i)
                                                     : TavuProtocolMessage::IntParameter::default_instance());
}

// Appends one entry per item in index order, the order RecallSwitches reads back. The field should
// arrive empty, or older entries would stay in front and be recalled instead.
template <class Group, class Field> void StoreSwitches(const Group& group, int count, Field* field)
{
    for (int i = 0; i < count; ++i)
        group.GetChild(i).StoreParameter(field->Add());
}
} // namespace

// --- ArpeggiatorStepParams ----------------------------------------------------------

ArpeggiatorStepParams::ArpeggiatorStepParams(const char* name) : ServerObject(name)
{
    // These starting values hold for a new step only; Reset brings the values to 0 instead, for
    // example gate 0 rather than 80.
    RegisterParameter(mGate, "Gate", &PercentParameterDescriptor::UnsignedNonModulatableInstance,
                      ParameterValue(80), Enabled);
    RegisterParameter(mGateLegato, "Gate Legato", &BoolParameterDescriptor::NonModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mVelocity, "Velocity", &ParamDescVelocityNonMod, ParameterValue(127), Enabled);
    RegisterParameter(mUseKeyVelocity, "Use Key Velocity", &BoolParameterDescriptor::NonModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mPitch, "Pitch", &ParamDescNonModulatableArpPitch, ParameterValue(0), Enabled);
    RegisterParameter(mFlam, "Flam", &ParamDescFlam, ParameterValue(0), Enabled);
    AddChildObject(&mToneSwitch);
    for (int i = 0; i < kNumTones; ++i)
    {
        IntParameter& tone = mToneSwitch.GetChild(i);
        tone.InitializeValue(LiteralNumberStrings::Get(i), &BoolParameterDescriptor::NonModulatableInstance,
                             ParameterValue(0), Enabled);
        // The switches are children of the group, not of the step, so the step listens to each one
        // and gets its changes in ObjectValueChanged, while the parameters registered above arrive
        // in HandleChildValueChanged.
        tone.AddListener(this);
    }
}

ArpeggiatorStepParams::~ArpeggiatorStepParams()
{
    // The listeners and children are undone while the members still exist; the children are data
    // members and are destroyed right after this body.
    for (int i = 0; i < kNumTones; ++i)
        mToneSwitch.GetChild(i).RemoveListener(this);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ArpeggiatorStepParams::SetEnabled(bool enabled)
{
    // The list type is spelled out because the pointers are of two types, IntParameter and
    // BoolParameter, from which a plain braced list could not deduce one.
    for (ParameterBase* parameter : std::initializer_list<ParameterBase*>{&mGate, &mGateLegato, &mVelocity,
                                                                          &mUseKeyVelocity, &mPitch, &mFlam})
        parameter->SetEnabled(enabled);
    SetAllEnabled(mToneSwitch, kNumTones, enabled);
}

ArpPattern* ArpeggiatorStepParams::GetRecordToWrite() const
{
    return EditRecordOf(mEngine);
}

// Two parameters share the record's one gate field, and legato wins: it writes kGateFromStep as a
// code in place of a percentage. mGate is then disabled but keeps its value, which is written
// again once legato goes off. Without a record the enabled state is left alone too.
void ArpeggiatorStepParams::WriteGate()
{
    ArpPattern* record = GetRecordToWrite();
    if (record == nullptr)
        return;
    const bool legato = mGateLegato.GetInt() == 1;
    mGate.SetEnabled(!legato);
    record->WriteStepGate(mIndex, legato ? ArpParameter::kGateFromStep : mGate.GetInt());
}

// Works like WriteGate: the key switch replaces the number with the code kVelocityFromKey. With
// velocity 30 the field gets 30, and with the switch on it gets the code, whatever mVelocity
// holds.
void ArpeggiatorStepParams::WriteVelocity()
{
    ArpPattern* record = GetRecordToWrite();
    if (record == nullptr)
        return;
    const bool useKey = mUseKeyVelocity.GetInt() == 1;
    mVelocity.SetEnabled(!useKey);
    record->WriteStepVelocity(mIndex, useKey ? ArpParameter::kVelocityFromKey : mVelocity.GetInt());
}

// Gate and velocity go through their helpers because either parameter of a pair can change what
// the shared field must hold. Pitch and flam have a field each and are written directly.
void ArpeggiatorStepParams::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mGate || child == &mGateLegato)
    {
        WriteGate();
    }
    else if (child == &mVelocity || child == &mUseKeyVelocity)
    {
        WriteVelocity();
    }
    else if (ArpPattern* record = GetRecordToWrite())
    {
        // The parameter counts in hundredths of the record's pitch unit. Integer division cuts
        // toward zero, so 1250 gives 12 and -150 gives -1.
        if (child == &mPitch)
            record->WriteStepPitch(mIndex, mPitch.GetInt() / 100);
        else if (child == &mFlam)
            record->WriteStepFlam(mIndex, mFlam.GetInt());
    }
}

void ArpeggiatorStepParams::ObjectValueChanged(Object* object)
{
    ArpPattern* record = GetRecordToWrite();
    if (record == nullptr)
        return;
    // The address of the sender tells which tone changed, and its place in the group is the tone
    // number. An object that is not one of the switches writes nothing.
    for (int i = 0; i < kNumTones; ++i)
        if (object == &mToneSwitch.GetChild(i))
            record->WriteStepTone(mIndex, i, mToneSwitch.GetChild(i).GetInt() == 1);
}

void ArpeggiatorStepParams::WriteRecord()
{
    ArpPattern* record = GetRecordToWrite();
    if (record == nullptr)
        return;
    // The helpers also bring the enabled states of mGate and mVelocity in line with their
    // switches, which writing the fields directly would miss.
    WriteGate();
    WriteVelocity();
    record->WriteStepPitch(mIndex, mPitch.GetInt() / 100);
    record->WriteStepFlam(mIndex, mFlam.GetInt());
    for (int i = 0; i < kNumTones; ++i)
        record->WriteStepTone(mIndex, i, mToneSwitch.GetChild(i).GetInt() == 1);
}

void ArpeggiatorStepParams::Store(TavuProtocolMessage::ArpeggiatorStepParams& message) const
{
    mGate.StoreParameter(message.mutable_gate_percent());
    mGateLegato.StoreParameter(message.mutable_gate_legato());
    mVelocity.StoreParameter(message.mutable_velocity());
    mUseKeyVelocity.StoreParameter(message.mutable_velocity_use_key());
    mPitch.StoreParameter(message.mutable_pitch_semitones());
    mFlam.StoreParameter(message.mutable_flam());
    StoreSwitches(mToneSwitch, kNumTones, message.mutable_tone_enable());
}

// Must cover the same fields as Store. The full refresh of the record is left to the pattern's
// Recall, which does it once after the last step.
void ArpeggiatorStepParams::Recall(const TavuProtocolMessage::ArpeggiatorStepParams& message)
{
    mGate.RecallParameter(message.gate_percent());
    mGateLegato.RecallParameter(message.gate_legato());
    mVelocity.RecallParameter(message.velocity());
    mUseKeyVelocity.RecallParameter(message.velocity_use_key());
    mPitch.RecallParameter(message.pitch_semitones());
    mFlam.RecallParameter(message.flam());
    RecallSwitches(mToneSwitch, kNumTones, message.tone_enable());
}

void ArpeggiatorStepParams::Reset()
{
    // The default message holds no tone entries, so RecallSwitches finds 0 stored and takes all
    // twelve switches back to the default as well.
    Recall(TavuProtocolMessage::ArpeggiatorStepParams::default_instance());
}

// --- ArpeggiatorFixedNoteParams ----------------------------------------------------------

ArpeggiatorFixedNoteParams::ArpeggiatorFixedNoteParams(const char* name) : ServerObject(name)
{
    RegisterParameter(mMotion, "Motion", &ParamDescArpFixedMotion, ParameterValue(0), Enabled);
    AddChildObject(&mTone);
    for (int i = 0; i < kNumTones; ++i)
    {
        IntParameter& tone = mTone.GetChild(i);
        tone.InitializeValue(LiteralNumberStrings::Get(i), &MidiKeyParameterDescriptor::StandardRangeInstance,
                             ParameterValue(60), Enabled);
        tone.AddListener(this);
    }
}

ArpeggiatorFixedNoteParams::~ArpeggiatorFixedNoteParams()
{
    for (int i = 0; i < kNumTones; ++i)
        mTone.GetChild(i).RemoveListener(this);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ArpeggiatorFixedNoteParams::SetEnabled(bool enabled)
{
    mMotion.SetEnabled(enabled);
    SetAllEnabled(mTone, kNumTones, enabled);
}

void ArpeggiatorFixedNoteParams::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    ArpPattern* record = EditRecordOf(mEngine);
    // The first argument is the mask of bits to change and the second their new value, so 0 clears
    // the flag. Any motion other than 0 sets it. The tones are left to ProcessSubRate.
    if (child == &mMotion && record != nullptr)
        record->WriteFlags(ArpPattern::FlagTriggerAllTones,
                           mMotion.GetInt() != 0 ? ArpPattern::FlagTriggerAllTones : 0);
}

void ArpeggiatorFixedNoteParams::ProcessSubRate(const ModulationSourceData* data)
{
    ArpPattern* record = EditRecordOf(mEngine);
    if (record == nullptr)
        return;
    // All twelve are written without comparing, as a modulation can move a tone while its own
    // value stays the same.
    for (int i = 0; i < kNumTones; ++i)
        record->WriteFixedTone(i, mTone.GetChild(i).GetValueWithModulations(data));
}

void ArpeggiatorFixedNoteParams::WriteRecord()
{
    ArpPattern* record = EditRecordOf(mEngine);
    if (record == nullptr)
        return;
    // Replays a change of mMotion so that the flag is derived in one place; the handler ignores
    // the change type.
    HandleChildValueChanged(&mMotion, ChangeTypeInternal);
    for (int i = 0; i < kNumTones; ++i)
        record->WriteFixedTone(i, mTone.GetChild(i).GetInt());
}

void ArpeggiatorFixedNoteParams::Store(TavuProtocolMessage::ArpeggiatorFixedNoteParams& message) const
{
    mMotion.StoreParameter(message.mutable_fixed_motion());
    StoreSwitches(mTone, kNumTones, message.mutable_fixed_tone());
}

void ArpeggiatorFixedNoteParams::Recall(const TavuProtocolMessage::ArpeggiatorFixedNoteParams& message)
{
    mMotion.RecallParameter(message.fixed_motion());
    // Tones missing from the message end at 0, not at the 60 set by the constructor.
    RecallSwitches(mTone, kNumTones, message.fixed_tone());
}

// --- ArpeggiatorPatternParams --------------------------------------------------------------

ArpeggiatorPatternParams::ArpeggiatorPatternParams(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mLength, "Length", &ParamDescLength, ParameterValue(16), Enabled);
    RegisterParameter(mType, "Type", &ParamDescArpType, ParameterValue(0), Enabled);
    RegisterParameter(mOctaveMotion, "Octave Motion", &ParamDescArpOctaveMotion, ParameterValue(0), Enabled);
    RegisterParameter(mStepsPerBeat, "Steps Per Beat", &ParamDescArpStepsPerBeat, ParameterValue(0), Enabled);
    RegisterParameter(mToneMode, "Tone Mode", &ParamDescArpToneMode, ParameterValue(0), Enabled);
    AddChildObject(&mFixedNote);
    // Matches the starting tone mode 0. Later WriteHeaderField and SetEnabled keep the fixed notes
    // enabled only while the mode is not 0.
    mFixedNote.SetEnabled(false);
    // The group builds its steps with index 0, so each needs its own number here; otherwise all 64
    // would write to step 0 of the record.
    AddChildObject(&mSteps);
    for (int i = 0; i < kNumSteps; ++i)
        mSteps.GetChild(i).SetStepIndex(i);

    TavuProtocolMessage::ObjectInfo info;
    info.add_instrument_main_category();
    info.set_collection_name(kCollectionName);
    info.set_author(kAuthor);
    SetObjectInfo(info);
}

ArpeggiatorPatternParams::~ArpeggiatorPatternParams()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const int* ArpeggiatorPatternParams::GetAssociatedDatabaseTypes() const
{
    return kArpeggioPatternTypes;
}

void ArpeggiatorPatternParams::SetEngine(::Arpeggiator* engine)
{
    // The pointer is not owned, and the steps and fixed notes keep copies, so an engine that goes
    // away must be replaced here first; nullptr stops the writes. Nothing is written yet:
    // WriteRecord has to follow for the engine to get the present values.
    mEngine = engine;
    mFixedNote.SetEngine(engine);
    for (int i = 0; i < kNumSteps; ++i)
        mSteps.GetChild(i).SetEngine(engine);
}

void ArpeggiatorPatternParams::SetEnabled(bool enabled)
{
    for (IntParameter* parameter : {&mLength, &mType, &mOctaveMotion, &mStepsPerBeat, &mToneMode})
        parameter->SetEnabled(enabled);
    // Enabling the pattern must not enable fixed notes that the tone mode leaves unused: with mode
    // 0 they stay disabled even when enabled is true.
    mFixedNote.SetEnabled(enabled && mToneMode.GetInt() != 0);
    for (int i = 0; i < kNumSteps; ++i)
        mSteps.GetChild(i).SetEnabled(enabled);
}

ArpPattern* ArpeggiatorPatternParams::GetRecordToWrite() const
{
    return EditRecordOf(mEngine);
}

// Shared by the change handler and WriteRecord. A child that is none of the four writes nothing;
// the length is among these, since it must pass through ModulatedLength first.
void ArpeggiatorPatternParams::WriteHeaderField(Object* child)
{
    ArpPattern* record = GetRecordToWrite();
    if (record == nullptr)
        return;
    if (child == &mType)
    {
        // The type takes bits 2 and 3 of the flags, beside the octave motion in bits 0 and 1: type
        // 2 becomes 2 << 2 = 8. The & 3 keeps a larger value from spilling into other bits.
        record->WriteFlags(ArpPattern::FlagTypeMask, static_cast<std::uint8_t>((mType.GetInt() & 3) << 2));
    }
    else if (child == &mOctaveMotion)
    {
        record->WriteFlags(ArpPattern::FlagOctaveMotionMask,
                           static_cast<std::uint8_t>(mOctaveMotion.GetInt() & 3));
    }
    else if (child == &mStepsPerBeat)
    {
        record->WriteStepsPerBeat(mStepsPerBeat.GetInt());
    }
    else if (child == &mToneMode)
    {
        const bool fixed = mToneMode.GetInt() != 0;
        record->WriteFlags(ArpPattern::FlagToneModeFixed, fixed ? ArpPattern::FlagToneModeFixed : 0);
        mFixedNote.SetEnabled(fixed);
    }
}

void ArpeggiatorPatternParams::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    StorableServerObject::HandleChildValueChanged(child, changeType);
    WriteHeaderField(child);
}

// Shortens the length by halving; an m of 0 or more leaves it as it is. For length 16, k is 4, so
// m = -64 gives 4 halvings down to 1, and m = -32 gives 2, down to 4.
int ArpeggiatorPatternParams::ModulatedLength(int length, int m)
{
    int n = length;
    if (m < 0)
    {
        int k = 1;
        if (n >= 4)
        {
            // Finds the highest set bit, floor(log2 n): 16 gives 4 and 12 gives 3.
            k = 0;
            while ((n >> (k + 1)) != 0)
                ++k;
        }
        // Integer division makes the change come in steps: for length 16, m = -15 gives 60 / 64 =
        // 0 halvings and m = -16 gives the first.
        const int halvings = k * -m / 64;
        for (int i = 0; i < halvings && n > 1; ++i)
            n >>= 1;
    }
    // Also catches lengths that came in out of range: 0 becomes 1, as a pattern needs at least one
    // step.
    return std::clamp(n, 1, ArpPattern::kNumSteps);
}

void ArpeggiatorPatternParams::ProcessSubRate(const ModulationSourceData* data)
{
    ArpPattern* record = GetRecordToWrite();
    if (record == nullptr)
        return;
    // Routed modulation acts on the length first, then the step length modulation halves the
    // result. SetStepLengthModulation only stores its value, so it takes effect here or in
    // WriteRecord.
    record->WriteLength(ModulatedLength(mLength.GetValueWithModulations(data), mStepLengthModulation));
    mFixedNote.ProcessSubRate(data);
}

void ArpeggiatorPatternParams::WriteRecord()
{
    ArpPattern* record = GetRecordToWrite();
    if (record == nullptr)
        return;
    // Goes through the same path as an edit, so the tone mode also sets whether the fixed notes
    // are enabled.
    for (Object* child : {static_cast<Object*>(&mType), static_cast<Object*>(&mOctaveMotion),
                          static_cast<Object*>(&mStepsPerBeat), static_cast<Object*>(&mToneMode)})
        WriteHeaderField(child);
    // Only the routed modulation is absent here, for want of its data; the stored step length
    // modulation still applies.
    record->WriteLength(ModulatedLength(mLength.GetInt(), mStepLengthModulation));
    mFixedNote.WriteRecord();
    for (int i = 0; i < kNumSteps; ++i)
        mSteps.GetChild(i).WriteRecord();
}

void ArpeggiatorPatternParams::Store(TavuProtocolMessage::ArpeggiatorPatternParams& message) const
{
    mLength.StoreParameter(message.mutable_length());
    mType.StoreParameter(message.mutable_arp_type());
    mOctaveMotion.StoreParameter(message.mutable_octave_motion());
    mStepsPerBeat.StoreParameter(message.mutable_steps_per_beat());
    mToneMode.StoreParameter(message.mutable_tone_mode());
    mFixedNote.Store(*message.mutable_fixed_note_params());
    for (int i = 0; i < kNumSteps; ++i)
        mSteps.GetChild(i).Store(*message.add_step_params());
}

void ArpeggiatorPatternParams::Recall(const TavuProtocolMessage::ArpeggiatorPatternParams& message)
{
    mLength.RecallParameter(message.length());
    mType.RecallParameter(message.arp_type());
    mOctaveMotion.RecallParameter(message.octave_motion());
    mStepsPerBeat.RecallParameter(message.steps_per_beat());
    mToneMode.RecallParameter(message.tone_mode());
    mFixedNote.Recall(message.fixed_note_params());
    // Steps beyond the 64th are ignored, and those the message lacks are reset, so nothing of the
    // previous pattern stays behind.
    const int stored = std::min(message.step_params_size(), kNumSteps);
    for (int i = 0; i < kNumSteps; ++i)
    {
        if (i < stored)
            mSteps.GetChild(i).Recall(message.step_params(i));
        else
            mSteps.GetChild(i).Reset();
    }
    // Comes last because it reads the values recalled above, header, fixed notes and steps alike.
    WriteRecord();
}
} // namespace Quorvane
