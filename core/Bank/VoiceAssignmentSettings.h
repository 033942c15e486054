#pragma once

#include "Bank/VoiceAssignmentSettings.pb.h"
#include "MIDI/Chord.h"
#include "Object/ServerObject.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/DiscreteRange.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StampedIntParameter.h"
#include "Parameter/StringListParameterDescriptor.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{

// "Poly" or "Mono".
class VoiceAssignModeDescriptor : public FixedStringListParameterDescriptor
{
  public:
    enum Mode
    {
        ModePoly = 0,
        ModeMono = 1,
        NumModes
    };

    using StorageConverter =
        StringListTable<TavuProtocolMessage::VoiceAssignmentSettings_Mode, Mode, NumModes, ModePoly>;

    VoiceAssignModeDescriptor();

    static const StorageConverter sStorageConverter;
    static const SharedInstance<VoiceAssignModeDescriptor> sInstance;
};

// Which held note a mono program plays: "Low", "High" or "Last".
class MonoPriorityDescriptor : public FixedStringListParameterDescriptor
{
  public:
    enum Priority
    {
        PriorityLow = 0,
        PriorityHigh = 1,
        PriorityLast = 2,
        NumPriorities
    };

    using StorageConverter = StringListTable<TavuProtocolMessage::VoiceAssignmentSettings_MonoPriority,
                                             Priority, NumPriorities, PriorityLast>;

    MonoPriorityDescriptor();

    static const StorageConverter sStorageConverter;
    static const SharedInstance<MonoPriorityDescriptor> sInstance;
};

// 0 ("Dynamic": as many as the voices allow) to 64 notes.
class MaxNumNotesDescriptor : public BasicParameterDescriptor
{
  public:
    MaxNumNotesDescriptor();

    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;

    static const SharedInstance<MaxNumNotesDescriptor> sInstance;
};

// 1 to 16 voices per note.
class NumUnisonVoicesDescriptor : public BasicParameterDescriptor
{
  public:
    NumUnisonVoicesDescriptor();

    static const SharedInstance<NumUnisonVoicesDescriptor> sInstance;
};

// 0 to 200 whole cents, stored as float cents.
class UnisonDetuneDescriptor : public CentsParameterDescriptorTemplate<1>
{
  public:
    UnisonDetuneDescriptor();

    static const SharedInstance<UnisonDetuneDescriptor> sInstance;
};

// A program's voice assignment: poly or mono play, note limit, priority,
// unison, the chord and the hold range. Stored by its program.
class VoiceAssignmentSettings : public ServerObject
{
  public:
    VoiceAssignmentSettings();
    ~VoiceAssignmentSettings() override;

    void Store(TavuProtocolMessage::VoiceAssignmentSettings& message) const;
    // A settings message that is absent (the default instance) or lacks
    // the mono priority gives "Last" without routes.
    void Recall(const TavuProtocolMessage::VoiceAssignmentSettings& message);

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    // "Max # of Notes" serves poly play, "Mono Legato" and "Mono Priority"
    // mono play.
    void UpdateEnablements();

    BoolParameter& GetStealingPriority() { return mStealingPriority; }
    IntParameter& GetVoiceAssignMode() { return mVoiceAssignMode; }
    BoolParameter& GetSingleTrigger() { return mSingleTrigger; }
    IntParameter& GetMaxNumNotes() { return mMaxNumNotes; }
    BoolParameter& GetMonoLegato() { return mMonoLegato; }
    IntParameter& GetMonoPriority() { return mMonoPriority; }
    IntParameter& GetNumUnisonVoices() { return mNumUnisonVoices; }
    IntParameter& GetUnisonDetune() { return mUnisonDetune; }
    IntParameter& GetUnisonThickness() { return mUnisonThickness; }
    IntParameter& GetUnisonStereoSpread() { return mUnisonStereoSpread; }
    Chord& GetChord() { return mChord; }
    const Chord& GetChord() const { return mChord; }
    BoolParameter& GetChordMode() { return mChordMode; }
    BoolParameter& GetHold() { return mHold; }
    DiscreteRange& GetHoldRange() { return mHoldRange; }
    // Renewed by a value or a new route of the unison detune, thickness or
    // stereo spread; take it before their values.
    uint32_t GetUnisonStamp() const { return mUnisonStamp.load(std::memory_order_acquire); }

  private:
    std::atomic<uint32_t> mUnisonStamp{0};
    BoolParameter mStealingPriority;
    IntParameter mVoiceAssignMode;
    BoolParameter mSingleTrigger;
    IntParameter mMaxNumNotes;
    BoolParameter mMonoLegato;
    IntParameter mMonoPriority;
    IntParameter mNumUnisonVoices;
    StampedIntParameter mUnisonDetune{mUnisonStamp};
    StampedIntParameter mUnisonThickness{mUnisonStamp};
    StampedIntParameter mUnisonStereoSpread{mUnisonStamp};
    Chord mChord;
    BoolParameter mChordMode;
    BoolParameter mHold;
    DiscreteRange mHoldRange;
};

} // namespace Quorvane
