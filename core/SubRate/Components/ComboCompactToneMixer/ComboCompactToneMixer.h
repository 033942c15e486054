/*
 * Declares the tone stop mixer, the sets it chooses from and the fixed 24-byte block it fills. The
 * mixer owns a group of up to 3000 sets and a selection that may be empty; ProcessSubRate resolves
 * the selection and passes the caller's key counters and block on to that set. A set holds two
 * alternatives, nine tone stops and a booster with its own footage switches, and its Enable switch
 * decides which one writes. Some block fields are written in only one of these cases, so readers
 * have to look at boosterOn first.
 */
#pragma once

#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactToneMixer.pb.h"
#include "SubRate/Components/Modulator/NullableObjectIndex.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

struct ComboCompactToneMixerSubRateParams
{
    // Has to point to at least four counters, or be null for no held keys. It is only read here
    // and stays the caller's.
    const int32_t* heldKeys; // the key's counters of busbar groups 0 to 3
};

struct ComboCompactToneMixerAudioRateParams
{
    // The footage bytes are 0 or 1, and the busbar gains are computed from them.
    uint8_t footage16;
    uint8_t footage8;
    uint8_t footage4;
    // Fills byte 3, so that the 16-bit gains start at offset 4. Nothing in the mixer writes it.
    uint8_t unused3;
    // Indexed by busbar, where footage f and group g meet on busbar f + g.
    int16_t busbarCompression[6]; // Q15
    uint8_t filterSelect;         // while the booster is off
    uint8_t boosterOn;
    uint8_t allBooster; // while the booster is on
    // Fills byte 19, so that the 32-bit amount is aligned at offset 20.
    uint8_t unused19;
    int32_t boosterAmount; // Q31
};
// The size and offsets are pinned, so moving a field fails to compile instead of silently shifting
// what a reader of the block finds: 4 bytes, 6 gains of 2 bytes, 4 bytes and one 4-byte amount
// make 24.
static_assert(sizeof(ComboCompactToneMixerAudioRateParams) == 24);
static_assert(offsetof(ComboCompactToneMixerAudioRateParams, busbarCompression) == 4);
static_assert(offsetof(ComboCompactToneMixerAudioRateParams, filterSelect) == 16);
static_assert(offsetof(ComboCompactToneMixerAudioRateParams, boosterOn) == 17);
static_assert(offsetof(ComboCompactToneMixerAudioRateParams, allBooster) == 18);
static_assert(offsetof(ComboCompactToneMixerAudioRateParams, boosterAmount) == 20);

// One named choice of tone stops, or of booster footages.
class ComboCompactToneStopSet
    : public StorableServerObject<TavuProtocolMessage::ComboCompactToneStopSet, ServerObject, false>
{
  public:
    // The switches used while the booster is off. They set the footages and, unlike the booster,
    // the filter bits.
    class ToneStops : public ServerObject
    {
      public:
        static constexpr int kNumStops = 9;

        explicit ToneStops(const char* name);
        ~ToneStops() override;

        void Store(TavuProtocolMessage::ComboCompactToneStopSet_ToneStops& message) const;
        void Recall(const TavuProtocolMessage::ComboCompactToneStopSet_ToneStops& message);
        void ProcessSubRate(const ModulationSourceData* data,
                            ComboCompactToneMixerAudioRateParams* block) const;
        // Static and free of parameters, so the bits depend only on the nine flags passed in.
        static uint8_t GetBusbarFilterSelect(const bool (&stops)[kNumStops]);

        // The index is not checked and has to be 0 to 8.
        BoolParameter& GetStop(int index) { return mStops[index]; }

      private:
        BoolParameter mStops[kNumStops];
    };

    // The switches used while Enable is on. They set the footages directly, without choosing
    // filters.
    class MultiToneBooster : public ServerObject
    {
      public:
        // The values index mSwitches and the name and accessor tables, so reordering them means
        // reordering those tables too. kNumSwitches has to stay last to remain the count.
        enum Switch
        {
            Enable,
            SixteenFoot,
            EightFoot,
            FourFoot,
            AllBooster,
            kNumSwitches
        };

        explicit MultiToneBooster(const char* name);
        ~MultiToneBooster() override;

        void Store(TavuProtocolMessage::ComboCompactToneStopSet_MultiToneBooster& message) const;
        void Recall(const TavuProtocolMessage::ComboCompactToneStopSet_MultiToneBooster& message);
        void ProcessSubRate(const ModulationSourceData* data,
                            ComboCompactToneMixerAudioRateParams* block) const;
        bool IsEnabled(const ModulationSourceData* data) const;

        BoolParameter& GetSwitch(Switch which) { return mSwitches[which]; }

      private:
        BoolParameter mSwitches[kNumSwitches];
    };

    explicit ComboCompactToneStopSet(const char* name);
    ~ComboCompactToneStopSet() override;

    void Store(TavuProtocolMessage::ComboCompactToneStopSet& message) const override;
    void Recall(const TavuProtocolMessage::ComboCompactToneStopSet& message) override;

    // Const, because a set keeps no running state: the result depends on the switches, the
    // modulation data and the counters.
    void ProcessSubRate(const ModulationSourceData* data, const ComboCompactToneMixerSubRateParams* state,
                        ComboCompactToneMixerAudioRateParams* block) const;
    // The busbar gains from the footages already in the block.
    void ProcessBusbarCompression(const ComboCompactToneMixerSubRateParams* state,
                                  ComboCompactToneMixerAudioRateParams* block) const;

    StringParameter& GetSetName() { return mName; }
    MultiToneBooster& GetMultiToneBooster() { return mBooster; }
    ToneStops& GetToneStops() { return mToneStops; }

  private:
    StringParameter mName;
    MultiToneBooster mBooster;
    ToneStops mToneStops;
};

// The ZR-1 organ's tone stops and busbar compression: the selected set's
// switches and the busbar gains, for the DSP.
class ComboCompactToneMixer
    : public StorableServerObject<TavuProtocolMessage::ComboCompactToneMixer, ServerObject, false>
{
  public:
    // Clients and stored files get no more sets than this (the children are
    // named by their index, and names stop being distinct from 3000 on).
    static constexpr int kMaxNumToneStopSets = 3000;
    // The parameter takes an int, hence the cast from the enum.
    static constexpr int kDefaultModulationMode = static_cast<int>(ExpressionModulationMode::Overwrite);
    using ToneStopSetGroup = DynamicSizeObjectGroup<ComboCompactToneStopSet, kMaxNumToneStopSets>;

    explicit ComboCompactToneMixer(const char* name);
    ~ComboCompactToneMixer() override;

    void Store(TavuProtocolMessage::ComboCompactToneMixer& message) const override;
    void Recall(const TavuProtocolMessage::ComboCompactToneMixer& message) override;

    void Initialize(const ModulationSourceData* data, ComboCompactToneMixerSubRateParams* state,
                    ComboCompactToneMixerAudioRateParams* block);
    void ProcessSubRate(const ModulationSourceData* data, ComboCompactToneMixerSubRateParams* state,
                        ComboCompactToneMixerAudioRateParams* block);

    // The set the selection (with modulations) points at, or null.
    const ComboCompactToneStopSet* GetSelectedSet(const ModulationSourceData* data) const;

    // The accessors hand out the live objects, so changes through them take effect in the next
    // ProcessSubRate.
    ToneStopSetGroup& GetToneStopSets() { return mSets; }
    NullableObjectIndex& GetToneStopSetSelect() { return mSelect; }
    ExpressionParameter& GetBoosterAmount() { return mBoosterAmount; }
    IntParameter& GetBoosterModulationMode() { return mBoosterModulationMode; }

  private:
    // Declared before mSelect, which is constructed with its address; it is therefore built first
    // and destroyed last.
    ToneStopSetGroup mSets;
    NullableObjectIndex mSelect;
    ExpressionParameter mBoosterAmount;
    IntParameter mBoosterModulationMode;
    // Carried from one ProcessSubRate to the next and cleared by Initialize, so one mixer object
    // serves one running stream of blocks.
    ExpressionModulationSubRateParams mBoosterState{};
};
} // namespace Quorvane
