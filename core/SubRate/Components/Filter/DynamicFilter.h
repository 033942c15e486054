#pragma once

#include "Object/DynamicTypedObject.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Filter/Filter.pb.h"
#include "SubRate/Components/Filter/FilterBase.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum DynamicFilterType : int
{
    DynamicFilterTypeBypass = 0,
    DynamicFilterTypeTwoPoleLowPass = 1,
    DynamicFilterTypeFourPoleLowPass = 2,
    DynamicFilterTypeTwoPoleResonantLowPass = 3,
    DynamicFilterTypeFourPoleResonantLowPass = 4,
    DynamicFilterTypeRW55LowPass = 5,
    DynamicFilterTypeDumarel = 6,
    DynamicFilterTypeTwoPoleResonantHighPass = 7,
    DynamicFilterTypeFourPoleResonantHighPass = 8,
    DynamicFilterTypeRW55HighPass = 9,
    DynamicFilterTypeTwoPoleResonantBandPass = 10,
    DynamicFilterTypeFourPoleResonantBandPass = 11,
    DynamicFilterTypeTwoPoleResonantBandReject = 12,
    DynamicFilterTypeFourPoleResonantBandReject = 13,
    DynamicFilterTypeMultiFilter = 14,
};
constexpr int kNumDynamicFilterTypes = 15;

// "Filter Type": asynchronous, so a sounding slot changes model between
// ticks, never inside one.
class ParameterDescriptorFilterType : public FixedStringListParameterDescriptor
{
  public:
    ParameterDescriptorFilterType();
    bool IsAsynchronous() const override { return true; }
};

struct DynamicFilterSubRateParams
{
    uint8_t running;
    uint8_t reserved[7];
    FilterBaseSubRateParams model;
};
static_assert(sizeof(DynamicFilterSubRateParams) == 16);

// The slot's slice: the type the voice was started with (0 when the slot
// does not run), then the model's.
struct DynamicFilterAudioRateParams
{
    int8_t type;
    uint8_t reserved[7];
    FilterBaseAudioRateParams model;
};
static_assert(offsetof(DynamicFilterAudioRateParams, model) == 8);
static_assert(sizeof(DynamicFilterAudioRateParams) == 72);

// A voice filter slot whose "Type" chooses the model it holds. Voices keep
// the slice they were started with once the type no longer matches.
class DynamicFilter
    : public StorableServerObject<TavuProtocolMessage::Filter,
                                  DynamicTypedObject<FilterBase, DynamicFilterType, TypeChangeAction>, true>
{
  public:
    explicit DynamicFilter(const char* name);
    ~DynamicFilter() override;

    // Once, by the owner, after construction: "Type" bypass.
    void Initialize();

    FilterBase* CreateObjectOfType(DynamicFilterType type) override;
    bool ShouldPreserveValuesAcrossTypeChange() const override { return true; }

    void TriggerVoice(const Voice* voice, DynamicFilterSubRateParams* sub,
                      DynamicFilterAudioRateParams* audio) const;
    void ProcessSubRate(const ModulationSourceData* data, DynamicFilterSubRateParams* sub,
                        DynamicFilterAudioRateParams* audio) const;

    void ResetToDefaults();
    void Store(TavuProtocolMessage::Filter& message) const override;
    void Recall(const TavuProtocolMessage::Filter& message) override;

    // Whether this slot runs for new voices.
    bool IsActive() const { return mEnable.GetInt() == 1 && IsEnabled(); }
    BoolParameter& GetEnable() { return mEnable; }
    static const ParameterDescriptorFilterType& GetTypeDescriptor();

  private:
    BoolParameter mEnable;
};
} // namespace Quorvane
