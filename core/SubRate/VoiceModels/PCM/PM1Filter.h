#pragma once

#include "Parameter/ModulationValue.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Filter/Filter.pb.h"
#include "SubRate/Components/Filter/FilterBase.h"
#include "SubRate/Components/Filter/MultiModeFilter.h"

#include <cstddef>
#include <cstdint>

namespace TavuProtocolMessage
{
class FilterMatrix;
}

namespace Quorvane
{
class ModulationContext;
class ModulationSourceData;
class Voice;

// One 2-pole section as the DSP reads it: the coefficients it moves to and
// those it started the note with.
struct PM1FilterSectionAudioRateParams
{
    MultiModeFilterSectionAudioRateParams current;
    MultiModeFilterTriggerCopy start;
};
static_assert(sizeof(PM1FilterSectionAudioRateParams) == 28);

// The dual filter's slice of the voice block (voice bytes 88 to 155).
struct PM1FilterAudioRateParams
{
    int32_t parallel;
    PM1FilterSectionAudioRateParams sectionA;
    uint8_t activeA;
    uint8_t typeA;
    uint8_t padding34[2];
    PM1FilterSectionAudioRateParams sectionB;
    uint8_t activeB;
    uint8_t typeB;
    uint8_t padding66[2];
};
static_assert(offsetof(PM1FilterAudioRateParams, sectionA) == 4);
static_assert(offsetof(PM1FilterAudioRateParams, activeA) == 32);
static_assert(offsetof(PM1FilterAudioRateParams, typeA) == 33);
static_assert(offsetof(PM1FilterAudioRateParams, sectionB) == 36);
static_assert(offsetof(PM1FilterAudioRateParams, activeB) == 64);
static_assert(offsetof(PM1FilterAudioRateParams, typeB) == 65);
static_assert(sizeof(PM1FilterAudioRateParams) == 68);

// "PM1Filter Routing": "Single 2-pole", "Single 4-pole", "Serial", "Parallel".
class PM1FilterRoutingParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    PM1FilterRoutingParameterDescriptor();
};

// "PM1Filter Type": "Band Reject", "High Pass", "Band Pass", "Low Pass".
class PM1FilterTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    PM1FilterTypeParameterDescriptor();
};

// The filter keeps nothing per voice beyond its block.
struct PM1FilterSubRateParams
{
    uint8_t reserved[4];
};

// The PCM synthesizer's filter: two resonant multimode elements used as one
// 2-pole, one 4-pole (both sections from "Filter A"), in series or in
// parallel. Stored in the filter family's matrix message.
class PM1Filter : public ServerObject
{
  public:
    enum Routing : int
    {
        RoutingSingle2Pole = 0,
        RoutingSingle4Pole = 1,
        RoutingSerial = 2,
        RoutingParallel = 3,
    };
    enum Type : int
    {
        TypeBandReject = 0,
        TypeHighPass = 1,
        TypeBandPass = 2,
        TypeLowPass = 3,
    };

    struct ElementValues
    {
        int type;
        int gainQ30;
        ModulationValue<int> frequencyQ30;
        int resonanceQ30;
    };

    class FilterElement : public StorableServerObject<TavuProtocolMessage::Filter, FilterBase, false>
    {
      public:
        FilterElement(ModulationContext* context, const char* name);
        ~FilterElement() override;

        ElementValues GetModulatedFilterParameterValues(const ModulationSourceData* data) const;
        // As a 2-pole section of its own; bypassed while off or disabled.
        void CalcSection(const ModulationSourceData* data, PM1FilterSectionAudioRateParams* section,
                         uint8_t* active, uint8_t* type) const;
        bool IsOn() const { return IsEnabled() && mEnable.GetInt() != 0; }

        void Store(TavuProtocolMessage::Filter& message, bool fourPole) const;
        void Recall(const TavuProtocolMessage::Filter& message, bool fourPole);
        void Store(TavuProtocolMessage::Filter& message) const override { Store(message, false); }
        void Recall(const TavuProtocolMessage::Filter& message) override { Recall(message, false); }
        void ResetToDefaults();
        static void SetBypass(PM1FilterSectionAudioRateParams* section, uint8_t* active, uint8_t* type);

        BoolParameter& GetEnable() { return mEnable; }
        IntParameter& GetType() { return mType; }

      private:
        BoolParameter mEnable;
        IntParameter mType;
    };

    static const PM1FilterRoutingParameterDescriptor& RoutingDescriptor();
    static const PM1FilterTypeParameterDescriptor& TypeDescriptor();

    PM1Filter(ModulationContext* context, const char* name);
    ~PM1Filter() override;

    void TriggerVoice(const Voice* voice, PM1FilterSubRateParams* sub, PM1FilterAudioRateParams* audio) const;
    void ProcessSubRate(const ModulationSourceData* data, PM1FilterSubRateParams* sub,
                        PM1FilterAudioRateParams* audio) const;

    void Store(TavuProtocolMessage::FilterMatrix& message) const;
    void Recall(const TavuProtocolMessage::FilterMatrix& message);
    // The routing a stored matrix plays as.
    static int InterpretStoredRouting(const TavuProtocolMessage::FilterMatrix& message);

    void UpdateParamEnables();
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    ModulationContext* GetModulationContext() const override { return mContext; }

    IntParameter& GetRouting() { return mRouting; }
    FilterElement& GetFilterA() { return mFilterA; }
    FilterElement& GetFilterB() { return mFilterB; }
    const FilterElement& GetFilterA() const { return mFilterA; }
    const FilterElement& GetFilterB() const { return mFilterB; }

  private:
    void CalcSections(const ModulationSourceData* data, PM1FilterAudioRateParams* audio) const;

    ModulationContext* const mContext;
    IntParameter mRouting;
    FilterElement mFilterA;
    FilterElement mFilterB;
};
} // namespace Quorvane
