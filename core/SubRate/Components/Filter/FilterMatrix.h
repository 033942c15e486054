#pragma once

#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Filter/DynamicFilter.h"
#include "SubRate/Components/Filter/FilterMatrix.pb.h"
#include "Util/PanUtil.h"
#include "Util/RandomGenerator.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum FilterMatrixRouting : int
{
    FilterMatrixRoutingSingle = 0,
    FilterMatrixRoutingSerial = 1,
    FilterMatrixRoutingParallel = 2,
    FilterMatrixRoutingDualMonoSerial = 3,
    FilterMatrixRoutingDualMonoParallel = 4,
};
constexpr int kNumFilterMatrixRoutings = 5;

// The pan of one filter output in the dual-mono parallel routing, stored as
// a `Pan` inside the matrix.
class FilterPan : public ServerObject
{
  public:
    static constexpr uint32_t kRandomSeed = 4357;
    // One generator for every filter pan, seeded on first use.
    static RandomGenerator& GetRandomGenerator();

    explicit FilterPan(const char* name);
    ~FilterPan() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void SetPan(int pan);
    void SetActive(bool active);
    void ResetParams();
    void UpdateParamEnables();
    void Store(TavuProtocolMessage::Pan& message) const;
    void Recall(const TavuProtocolMessage::Pan& message);
    // True when the pan is random; a random pan is drawn once per note.
    bool ProcessSubRate(const ModulationSourceData* data, bool alreadyChosen, MonoPanCoeffs* coeffs) const;

    BoolParameter& GetRandom() { return mRandom; }
    IntParameter& GetPan() { return mPan; }

  private:
    BoolParameter mRandom;
    IntParameter mPan;
    bool mActive = false;
};

struct FilterMatrixSubRateParams
{
    int32_t outputStereo;
    int32_t inputStereo; // the patch's, before the trigger
    DynamicFilterSubRateParams filters[2];
    uint8_t randomPanChosen[2];
    uint8_t reserved[6];
};
static_assert(offsetof(FilterMatrixSubRateParams, filters) == 8);
static_assert(offsetof(FilterMatrixSubRateParams, randomPanChosen) == 40);

struct FilterMatrixAudioRateParams
{
    int8_t routing;
    uint8_t inputStereo;
    uint8_t reserved[6];
    DynamicFilterAudioRateParams filters[2];
    MonoPanCoeffs pans[2];
};
static_assert(offsetof(FilterMatrixAudioRateParams, filters) == 8);
static_assert(offsetof(FilterMatrixAudioRateParams, pans) == 152);
static_assert(sizeof(FilterMatrixAudioRateParams) == 160);

// A patch's filter section: two slots, how the DSP connects them, and one
// pan per output in the dual-mono parallel routing.
class FilterMatrix : public StorableServerObject<TavuProtocolMessage::FilterMatrix, ServerObject, false>
{
  public:
    class RoutingParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        RoutingParameterDescriptor();
    };

    // context: the one the models' routes choose from; without one, the
    // owner's.
    explicit FilterMatrix(const char* name, ModulationContext* context = nullptr);
    ~FilterMatrix() override;

    static const RoutingParameterDescriptor& GetRoutingDescriptor();

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    ModulationContext* GetModulationContext() const override;

    void TriggerVoice(const Voice* voice, FilterMatrixSubRateParams* sub,
                      FilterMatrixAudioRateParams* audio) const;
    void ProcessSubRate(const ModulationSourceData* data, FilterMatrixSubRateParams* sub,
                        FilterMatrixAudioRateParams* audio) const;
    Cost GetVoiceCostEstimate() const;
    void AddTypeChangedListener(Object::Listener* listener);
    void RemoveTypeChangedListener(Object::Listener* listener);
    void UpdateParamEnables();

    void Store(TavuProtocolMessage::FilterMatrix& message) const override;
    void Recall(const TavuProtocolMessage::FilterMatrix& message) override;

    IntParameter& GetRouting() { return mRouting; }
    DynamicFilter& GetFilter(int index) { return mFilters.GetChild(index); }
    const DynamicFilter& GetFilter(int index) const { return mFilters.GetChild(index); }
    FilterPan& GetPan(int index) { return mPans.GetChild(index); }

  private:
    ModulationContext* const mContext;
    IntParameter mRouting;
    FixedSizeObjectGroup<DynamicFilter, 2> mFilters;
    FixedSizeObjectGroup<FilterPan, 2> mPans;
};
} // namespace Quorvane
