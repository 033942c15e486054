#pragma once

#include "Bank/Arpeggiator.pb.h"
#include "Bank/Arpeggiator/ArpRecords.h"
#include "Object/DatabaseObject.h"
#include "Object/ObjectGroup.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

class Arpeggiator;

namespace Quorvane
{
class ModulationSourceData;

// One step of a user pattern ("0" to "63" of "Step"). Its values reach the
// engine's edit pattern record as they change, while the engine plays a user
// pattern.
class ArpeggiatorStepParams : public ServerObject, public Object::Listener
{
  public:
    static constexpr int kNumTones = 12;

    explicit ArpeggiatorStepParams(const char* name);
    ~ArpeggiatorStepParams() override;

    void SetStepIndex(int index) { mIndex = index; }
    void SetEngine(::Arpeggiator* engine) { mEngine = engine; }
    // The step's parameters and tone switches, not the step itself.
    void SetEnabled(bool enabled);
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ObjectValueChanged(Object* object) override;
    void ProcessSubRate() {}
    // Writes every field of the step's record.
    void WriteRecord();

    void Store(TavuProtocolMessage::ArpeggiatorStepParams& message) const;
    void Recall(const TavuProtocolMessage::ArpeggiatorStepParams& message);
    // Everything 0, routes removed, as internal changes.
    void Reset();

    int GetStepIndex() const { return mIndex; }
    IntParameter& GetGate() { return mGate; }
    BoolParameter& GetGateLegato() { return mGateLegato; }
    IntParameter& GetVelocity() { return mVelocity; }
    BoolParameter& GetUseKeyVelocity() { return mUseKeyVelocity; }
    IntParameter& GetPitch() { return mPitch; }
    IntParameter& GetFlam() { return mFlam; }
    IntParameter& GetToneSwitch(int tone) { return mToneSwitch.GetChild(tone); }

  private:
    ArpPattern* GetRecordToWrite() const;
    void WriteGate();
    void WriteVelocity();

    IntParameter mGate;
    BoolParameter mGateLegato;
    IntParameter mVelocity;
    BoolParameter mUseKeyVelocity;
    IntParameter mPitch;
    IntParameter mFlam;
    FixedSizeObjectGroup<IntParameter, kNumTones> mToneSwitch{"Tone Switch"};
    int mIndex = 0;
    ::Arpeggiator* mEngine = nullptr;
};

// The twelve note numbers of tone mode "Fixed" ("Fixed Note").
class ArpeggiatorFixedNoteParams : public ServerObject, public Object::Listener
{
  public:
    static constexpr int kNumTones = 12;

    explicit ArpeggiatorFixedNoteParams(const char* name);
    ~ArpeggiatorFixedNoteParams() override;

    void SetEngine(::Arpeggiator* engine) { mEngine = engine; }
    void SetEnabled(bool enabled);
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    // The tones reach the engine every tick.
    void ObjectValueChanged(Object* /*object*/) override {}
    void ProcessSubRate(const ModulationSourceData* data);
    // The plain values; modulations follow at the next tick.
    void WriteRecord();

    void Store(TavuProtocolMessage::ArpeggiatorFixedNoteParams& message) const;
    void Recall(const TavuProtocolMessage::ArpeggiatorFixedNoteParams& message);

    IntParameter& GetMotion() { return mMotion; }
    IntParameter& GetTone(int tone) { return mTone.GetChild(tone); }

  private:
    IntParameter mMotion;
    FixedSizeObjectGroup<IntParameter, kNumTones> mTone{"Tone"};
    ::Arpeggiator* mEngine = nullptr;
};

// The user pattern of "Mode" "Pattern" ("Pattern"), also a sound of the
// library of its own kind.
class ArpeggiatorPatternParams
    : public StorableServerObject<TavuProtocolMessage::ArpeggiatorPatternParams, DatabaseObject, true>
{
  public:
    static constexpr int kNumSteps = 64;
    static constexpr const char* kCollectionName = "Arpeggio Pattern";
    static constexpr const char* kAuthor = "Tavu";

    explicit ArpeggiatorPatternParams(const char* name = "Pattern");
    ~ArpeggiatorPatternParams() override;

    // Gives the pattern, its fixed notes and its steps the engine to feed.
    void SetEngine(::Arpeggiator* engine);
    void SetEnabled(bool enabled);
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    // Every tick, by the slot.
    void ProcessSubRate(const ModulationSourceData* data);
    // Refreshes the engine's whole edit record from the objects' plain
    // values (modulations follow at the next tick): the record is written
    // only on value changes, so it is refreshed whole when the engine starts
    // playing the pattern and after a recall.
    void WriteRecord();
    void SetStepLengthModulation(int m) { mStepLengthModulation = m; }

    void Store(TavuProtocolMessage::ArpeggiatorPatternParams& message) const override;
    void Recall(const TavuProtocolMessage::ArpeggiatorPatternParams& message) override;
    const int* GetAssociatedDatabaseTypes() const override;

    // The length after step length modulation m: a negative m halves it up
    // to k * -m / 64 times (k = floor(log2 n), 1 below 4).
    static int ModulatedLength(int length, int m);

    IntParameter& GetLength() { return mLength; }
    IntParameter& GetType() { return mType; }
    IntParameter& GetOctaveMotion() { return mOctaveMotion; }
    IntParameter& GetStepsPerBeat() { return mStepsPerBeat; }
    IntParameter& GetToneMode() { return mToneMode; }
    ArpeggiatorFixedNoteParams& GetFixedNote() { return mFixedNote; }
    ArpeggiatorStepParams& GetStep(int index) { return mSteps.GetChild(index); }

  private:
    ArpPattern* GetRecordToWrite() const;
    void WriteHeaderField(Object* child);

    IntParameter mLength;
    IntParameter mType;
    IntParameter mOctaveMotion;
    IntParameter mStepsPerBeat;
    IntParameter mToneMode;
    ArpeggiatorFixedNoteParams mFixedNote{"Fixed Note"};
    FixedSizeObjectGroup<ArpeggiatorStepParams, kNumSteps> mSteps{"Step"};
    ::Arpeggiator* mEngine = nullptr;
    int mStepLengthModulation = 0;
};
} // namespace Quorvane
