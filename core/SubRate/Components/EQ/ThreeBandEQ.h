#pragma once

#include "CostProfile/Cost.h"
#include "CostProfile/FixedCostAllocationTracker.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DelayedActivationBase.h"
#include "Engine/Meters.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StampedIntParameter.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/EQ/ThreeBandEQ.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class SystemCost;
class Track;

// The block the DSP reads; byte 0 switches the processing on.
struct ThreeBandEQAudioRateParams
{
    uint8_t processingOn;
    uint8_t unused1[3];
    int32_t trim; // Q31
    FirstOrderFilterCoeffs lowShelf;
    FirstOrderFilterCoeffs highShelf;
    BiquadFilterCoeffs midBand;
    StereoInputOutputSignalMeterAudioRateParams meter;
};
static_assert(sizeof(ThreeBandEQAudioRateParams) == 72);
static_assert(offsetof(ThreeBandEQAudioRateParams, trim) == 4);
static_assert(offsetof(ThreeBandEQAudioRateParams, lowShelf) == 8);
static_assert(offsetof(ThreeBandEQAudioRateParams, highShelf) == 24);
static_assert(offsetof(ThreeBandEQAudioRateParams, midBand) == 40);
static_assert(offsetof(ThreeBandEQAudioRateParams, meter) == 64);

struct ThreeBandEQAudioRateStatus
{
    StereoInputOutputSignalMeterAudioRateStatus meter;
};
static_assert(sizeof(ThreeBandEQAudioRateStatus) == 16);

// The tone control of every track rack and output channel: a trim, a
// first-order low shelf, a peaking mid band and a first-order high shelf.
// It holds its cost while on and writes its coefficients every tick.
class ThreeBandEQ : public StorableServerObject<TavuProtocolMessage::ThreeBandEQ, ServerObject, false>
{
  public:
    static constexpr Cost kCost{5000, 9000};
    static constexpr int32_t kDeactivationTicks = 18;
    static constexpr const char* kTrackCostFailureReason = "Insufficient Fixed Cost For Track EQ";

    // Holds the cost and waits for the DSP's ticks on the EQ's behalf.
    class ThreeBandEQDelayedActivation : public DelayedActivationBase
    {
      public:
        ThreeBandEQDelayedActivation(ThreeBandEQ* eq, SystemCost* systemCost);
        ~ThreeBandEQDelayedActivation() override;

        void Activate();
        void CompleteActivation() override;
        void Deactivate() override;
        void RequestDeactivation();

        const FixedCostAllocationTracker& GetCostTracker() const { return mCostTracker; }

      private:
        ThreeBandEQ* mEQ;
        FixedCostAllocationTracker mCostTracker;
    };

    // What the EQ asks of its track; the sound model, which knows tracks,
    // installs the answers. Without them a track's EQ never starts at a tick
    // and ignores cost failures.
    struct TrackQueries
    {
        bool (*canStart)(const Track& track);                          // CanEnable() and "Enable" on
        void (*disableForResources)(Track& track, const char* reason); // DisableTrackForInsufficientResources
    };
    static void InstallTrackQueries(const TrackQueries* queries);

    // Without a system cost the engine's current one is charged.
    ThreeBandEQ(const char* name, bool ownedByTrack, Track* track, bool modulatable,
                bool registerMidFrequency, float lowShelfHz, float midFrequencyHz, float highShelfHz,
                float gainRangeDb, SystemCost* systemCost = nullptr);
    ~ThreeBandEQ() override;

    void Activate();
    void Deactivate();
    void ResetToDefaults();
    // Sub-rate: no heap, no lock. A null status counts as silence. Inline
    // for the settled EQs most ticks find: on with its sections kept, or off.
    [[gnu::always_inline]] void ProcessSubRate(const ModulationSourceData* data,
                                               ThreeBandEQAudioRateParams* params,
                                               const ThreeBandEQAudioRateStatus* status)
    {
        const DelayedActivationBase::State state = GetActivationState();
        const bool on = IsEnabledOn();
        if (params != nullptr && ((state == DelayedActivationBase::Active && on && SectionsHold()) ||
                                  (state == DelayedActivationBase::Inactive && !on)))
        {
            mMeter.ProcessSubRate(&params->meter, status != nullptr ? &status->meter : nullptr);
            params->processingOn = on ? 1 : 0;
            if (on)
                WriteCachedSections(params);
            return;
        }
        ProcessChangingSubRate(data, params, status);
    }

    void Store(TavuProtocolMessage::ThreeBandEQ& message) const override;
    void Recall(const TavuProtocolMessage::ThreeBandEQ& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    bool IsEnabledOn() const { return mEnable.GetInt() != 0; }
    DelayedActivationBase::State GetActivationState() const { return mActivation.GetActivationState(); }
    bool IsActive() const
    {
        const DelayedActivationBase::State state = GetActivationState();
        return state == DelayedActivationBase::Active || state == DelayedActivationBase::Deactivating;
    }
    // The processing cost it holds now (reserved or allocated).
    Cost GetAllocatedCost() const { return mActivation.GetCostTracker().GetCost(); }
    const FixedCostAllocationTracker& GetCostTracker() const { return mActivation.GetCostTracker(); }
    // How often the peaking terms were computed (the cache's misses).
    unsigned GetMidFrequencyInfoCount() const { return mMidInfoCount; }
    // How often the trim and the sections were computed (the cache's misses).
    unsigned GetSectionsCount() const { return mSectionsCount; }

    StereoInputOutputSignalMeter& GetMeter() { return mMeter; }
    BoolParameter& GetEnable() { return mEnable; }
    IntParameter& GetTrim() { return mTrim; }
    IntParameter& GetLowGain() { return mLowGain; }
    IntParameter& GetMidFrequency() { return mMidFrequency; }
    IntParameter& GetMidGain() { return mMidGain; }
    IntParameter& GetHighGain() { return mHighGain; }

  private:
    void UpdateParameterEnables();
    void SetDisabledForCost(bool disabled);
    void HandleCostAllocationFailure();
    bool CanStartAtTick() const;
    // Every other tick: an activation under way, the EQ off, or sections to
    // work out again.
    void ProcessChangingSubRate(const ModulationSourceData* data, ThreeBandEQAudioRateParams* params,
                                const ThreeBandEQAudioRateStatus* status);
    bool IsRouted() const;
    // Without routes the inputs follow from the stored values alone: none
    // stored since, and no route added, the sections stand.
    bool SectionsHold() const
    {
        return mSectionsValid && mStoredValid && mStamp.load(std::memory_order_acquire) == mStored;
    }
    void UpdateSections(const ModulationSourceData* data);
    void WriteCachedSections(ThreeBandEQAudioRateParams* params) const
    {
        params->trim = mSections.trim;
        params->lowShelf = mSections.lowShelf;
        params->highShelf = mSections.highShelf;
        params->midBand = mSections.midBand;
    }

    bool mOwnedByTrack;
    Track* mTrack;
    GainDecibelParameterDescriptor mGainDescriptor;
    EQUtil::OrfanidisShelvingEQ::FrequencyInfo mLowShelfInfo;
    EQUtil::OrfanidisShelvingEQ::FrequencyInfo mHighShelfInfo;
    int mDefaultMidFrequency;
    bool mRegisterMidFrequency;
    bool mMidInfoValid = false;
    int32_t mMidFrequencyQ14 = 0;
    EQUtil::PeakingEQ::FrequencyInfo mMidInfo{};
    unsigned mMidInfoCount = 0;
    struct SectionInputs
    {
        int trim;
        long long trimSum;
        int lowGainQ14;
        int highGainQ14;
        int midFrequencyQ14;
        int midGainQ14;
        bool operator==(const SectionInputs&) const = default;
    };
    struct Sections
    {
        int32_t trim;
        FirstOrderFilterCoeffs lowShelf;
        FirstOrderFilterCoeffs highShelf;
        BiquadFilterCoeffs midBand;
    };
    // The stamp the sections were last made at, while no route counted.
    bool mStoredValid = false;
    uint32_t mStored = 0;
    std::atomic<uint32_t> mStamp{0};
    bool mSectionsValid = false;
    SectionInputs mSectionInputs{};
    Sections mSections{};
    unsigned mSectionsCount = 0;
    StereoInputOutputSignalMeter mMeter;
    BoolParameter mEnable;
    StampedIntParameter mTrim{mStamp};
    StampedIntParameter mLowGain{mStamp};
    StampedIntParameter mMidFrequency{mStamp};
    StampedIntParameter mMidGain{mStamp};
    StampedIntParameter mHighGain{mStamp};
    ThreeBandEQDelayedActivation mActivation;
};
} // namespace Quorvane
