#pragma once

#include "Object/UndoActions.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Reverb/ReverbEffect.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct ReverbAudioRateParams
{
    enum ReverbType
    {
        Hall = 0,
        SmoothHall = 1,
        WetPlate = 2,
        DryPlate = 3,
        Room = 4,
        BrightRoom = 5,
        NumReverbTypes = 6,
    };
    static constexpr int kNumStages = 4;
    static constexpr int kNumEarlyReflections = 4;

    int32_t wetGain;
    int32_t dryGain;
    uint8_t type; // the three bytes after it are never written
    uint8_t unused[3];
    int32_t inputTrim;    // Q30, linear
    int32_t preDelay;     // samples at 48 kHz, plus one
    int32_t preDelayThru; // Q31
    // Per stage: the per-pass gain (stages 2 and 4 negated), then the damping.
    int32_t stage[kNumStages][2];
    FirstOrderFilterCoeffs lowShelf;
    FirstOrderFilterCoeffs highShelf;
    int32_t lateLevel;                              // Q31
    int32_t earlyReflections[kNumEarlyReflections]; // Q31
};
static_assert(offsetof(ReverbAudioRateParams, type) == 8);
static_assert(offsetof(ReverbAudioRateParams, inputTrim) == 12);
static_assert(offsetof(ReverbAudioRateParams, preDelay) == 16);
static_assert(offsetof(ReverbAudioRateParams, preDelayThru) == 20);
static_assert(offsetof(ReverbAudioRateParams, stage) == 24);
static_assert(offsetof(ReverbAudioRateParams, lowShelf) == 56);
static_assert(offsetof(ReverbAudioRateParams, highShelf) == 72);
static_assert(offsetof(ReverbAudioRateParams, lateLevel) == 88);
static_assert(offsetof(ReverbAudioRateParams, earlyReflections) == 92);
static_assert(sizeof(ReverbAudioRateParams) == 108);

// "Reverb Type": six networks, stored by their message numbers. A change of
// a sounding effect's type is applied on the sub-rate thread, so the time
// descriptor is exchanged there and no tick sees a room with a hall time.
inline constexpr StringListTable<TavuProtocolMessage::ReverbEffect_Type, ReverbAudioRateParams::ReverbType,
                                 ReverbAudioRateParams::NumReverbTypes, ReverbAudioRateParams::Hall>
    kReverbTypeList{{"Hall", "Smooth Hall", "Wet Plate", "Dry Plate", "Room", "Bright Room"}};

class ReverbTypeParameterDescriptor : public StringListParameterDescriptor<kReverbTypeList>
{
  public:
    ReverbTypeParameterDescriptor() : StringListParameterDescriptor("Reverb Type") {}
    bool IsAsynchronous() const override { return true; }
};

// The per-pass gains of the four stages of every type, indexed by reverb
// time in steps of 0.1 s from 0.1 s: the gain that makes a loop of D
// samples decay by 60 dB in that time, 15 fraction bits in the upper half
// of a Q31 word. Built once, before the first effect.
class ReverbDecayTables
{
  public:
    static constexpr int kHallEntries = 100; // 0.1 to 10.0 s
    static constexpr int kRoomEntries = 30;  // 0.1 to 3.0 s

    static const ReverbDecayTables& Get();

    int NumEntries(int type) const
    {
        return type >= ReverbAudioRateParams::Room ? kRoomEntries : kHallEntries;
    }
    const int32_t* Table(int type, int stage) const { return mTables[type][stage]; }
    // The loop length in samples of a type's stage.
    static int LoopLength(int type, int stage);
    // The rule's entry j of a loop of d samples.
    static int32_t RuleEntry(int d, int j);

  private:
    ReverbDecayTables();

    int32_t mTables[ReverbAudioRateParams::NumReverbTypes][ReverbAudioRateParams::kNumStages][kHallEntries];
};

// The general-purpose reverberator: trim, a shelving pre-EQ, a pre-delay
// with its thru blend and four feedback stages; the room types add early
// reflections and a late level.
class EffectReverb : public ParameterTableEffect<EffectReverb, TavuProtocolMessage::ReverbEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 63;

    class ReverbTypeParam : public IntParameter
    {
      public:
        UndoableAction* CreateValueChangeAction(const ParameterValue& value) override;
    };
    using ReverbTimeParam = IntParameter;

    // Keeps the time the type change clips, so undo gives it back.
    class ReverbTypeChangeAction : public ValueChangeAction
    {
      public:
        ReverbTypeChangeAction(Object* object, const ParameterValue& newValue);
        ReverbTypeChangeAction(const ReverbTypeChangeAction* first, const ReverbTypeChangeAction* second);

        bool Perform() override;
        bool Undo() override;
        // Two changes in a row keep the time from before the first.
        UndoableAction* CreateCoalescedAction(UndoableAction* next) override;

        int GetSavedTime() const { return mSavedTime; }

      private:
        int mSavedTime = -1;
    };

    EffectReverb(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectReverb() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Recall(const TavuProtocolMessage::ReverbEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The four stage gains of a time in Q14 milliseconds; an index past the
    // type's table reads its last entry.
    static void SetTimeCoeffs(ReverbAudioRateParams& block, int type, int32_t timeQ14);
    // The four damping words of a percentage in Q14.
    static void SetHighDampCoeffs(ReverbAudioRateParams& block, int type, int32_t dampingQ14);
    static float DampingFactor(int type, int stage);

  private:
    void ChangeEnabled();
    void EnableHallParameters();
    void EnableRoomParameters();
    void UpdateErLevelCoeffs(ReverbAudioRateParams& block, const ModulationSourceData* data) const;

    // In the order of the message's fields.
    ReverbTypeParam mType;
    IntParameter mInputTrim;
    ReverbTimeParam mTime;
    IntParameter mHighDamping;
    IntParameter mPreDelay;
    IntParameter mPreDelayThru;
    IntParameter mLowGain;
    IntParameter mHighGain;
    IntParameter mLowFrequency;
    IntParameter mHighFrequency;
    IntParameter mErLevel;
    IntParameter mReverbLevel;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmReverb = EffectAlgorithm<EffectReverb>;
} // namespace Quorvane
