#pragma once

#include "Bank/CommonFxLfo.pb.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/StampedIntParameter.h"
#include "Storage/StorableServerObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Quorvane
{
struct CommonFxLfoAudioRateParams;
class ModulationContext;
class ModulationSourceData;
class ModulationSourceSelector;

// One of a performance's two common effect LFOs: the rate and reset gate
// that the DSP's oscillator shares among the performance's effects.
class CommonFxLfo : public StorableServerObject<TavuProtocolMessage::CommonFxLfo, ServerObject, false>
{
  public:
    static constexpr int32_t kGateOpen = 0x7FFFFFFF;

    explicit CommonFxLfo(const char* name = "");
    ~CommonFxLfo() override;

    // Once, by the performance: builds the reset source selector in the
    // context and registers the children.
    void InitializeWithSlotIndex(int slotIndex, ModulationContext* context);
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ResetToDefaults();
    void ProcessSubRate(const ModulationSourceData* data, CommonFxLfoAudioRateParams* params);

    void Store(TavuProtocolMessage::CommonFxLfo& message) const override;
    void Recall(const TavuProtocolMessage::CommonFxLfo& message) override;
    ModulationContext* GetModulationContext() const override;

    int GetSlotIndex() const { return mSlotIndex; }
    IntParameter& GetFrequency() { return mFrequency; }
    IntParameter& GetTempoSync() { return mTempoSync; }
    IntParameter& GetBpm() { return mBpm; }
    IntParameter& GetBaseNote() { return mBaseNote; }
    IntParameter& GetTimes() { return mTimes; }
    IntParameter& GetResetTriggerThreshold() { return mResetTriggerThreshold; }
    ModulationSourceSelector* GetResetTriggerSource() const { return mResetTriggerSource.get(); }
    // How often the rate word was computed (the cache's misses).
    unsigned GetFrequencyCount() const { return mFrequencyCount; }

  private:
    void ChangeLfoBPMEnabled();

    int32_t FrequencyWord(const ModulationSourceData* data, uint32_t stamp);
    // The source value, Q14, above which the reset gate opens.
    int ResetLevel(const ModulationSourceData* data, uint32_t stamp);

    // The rate word is a function of these alone: the stored values without
    // routes, the modulated ones (Q14) with any.
    struct FrequencyInputs
    {
        bool routed;
        int frequency;
        int sync;
        int bpm;
        int baseNote;
        int times;
        int tempo;
        bool operator==(const FrequencyInputs&) const = default;
    };

    int mSlotIndex = 0;
    ModulationContext* mContext = nullptr;
    // Renewed by a value stored or a route added to any of the six.
    std::atomic<uint32_t> mStamp{0};
    StampedIntParameter mFrequency{mStamp};
    StampedIntParameter mTempoSync{mStamp};
    StampedIntParameter mBpm{mStamp};
    StampedIntParameter mBaseNote{mStamp};
    StampedIntParameter mTimes{mStamp};
    std::unique_ptr<ModulationSourceSelector> mResetTriggerSource;
    StampedIntParameter mResetTriggerThreshold{mStamp};
    bool mFrequencyValid = false;
    // The stamp of the kept rate word's unrouted inputs.
    bool mFrequencyStampValid = false;
    uint32_t mFrequencyStamp = 0;
    FrequencyInputs mFrequencyInputs{};
    int32_t mFrequencyWord = 0;
    unsigned mFrequencyCount = 0;
    bool mResetLevelValid = false;
    uint32_t mResetStamp = 0;
    int mResetThreshold = 0;
    int mResetLevel = 0;
};
} // namespace Quorvane
