#include "SubRate/VoiceModels/PCM/PM1Filter.h"

#include "SubRate/Components/Filter/FilterMatrix.pb.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace
{
const char* const kPM1RoutingTexts[] = {"Single 2-pole", "Single 4-pole", "Serial", "Parallel"};
const char* const kPM1TypeTexts[] = {"Band Reject", "High Pass", "Band Pass", "Low Pass"};

const PM1FilterRoutingParameterDescriptor kPM1RoutingDescriptor;
const PM1FilterTypeParameterDescriptor kPM1TypeDescriptor;

// 0.45 in Q30: the second section of the 4-pole resonates less.
constexpr int64_t kFourPoleSecondResonanceQ30 = 483183820;

using StoredFilter = TavuProtocolMessage::Filter;

void SetPM1Internal(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

void CopyCurrentToStart(PM1FilterSectionAudioRateParams& section)
{
    section.start.frequencyQ30 = section.current.frequencyQ30;
    section.start.dampingQ30 = section.current.dampingQ30;
    section.start.gainQ31 = section.current.gainQ31;
}

// The stored cases of one family, by "Type" (band reject, high, band, low).
constexpr StoredFilter::FilterTypeCase kTwoPoleCases[4] = {
    StoredFilter::kTwoPoleResonantBandRejectFilter, StoredFilter::kTwoPoleResonantHighPassFilter,
    StoredFilter::kTwoPoleResonantBandPassFilter, StoredFilter::kTwoPoleResonantLowPassFilter};
constexpr StoredFilter::FilterTypeCase kFourPoleCases[4] = {
    StoredFilter::kFourPoleResonantBandRejectFilter, StoredFilter::kFourPoleResonantHighPassFilter,
    StoredFilter::kFourPoleResonantBandPassFilter, StoredFilter::kFourPoleResonantLowPassFilter};

bool IsFourPoleResonantCase(StoredFilter::FilterTypeCase which)
{
    for (StoredFilter::FilterTypeCase c : kFourPoleCases)
        if (c == which)
            return true;
    return false;
}
} // namespace

PM1FilterRoutingParameterDescriptor::PM1FilterRoutingParameterDescriptor()
    : FixedStringListParameterDescriptor("PM1Filter Routing", kPM1RoutingTexts, 4)
{
}

PM1FilterTypeParameterDescriptor::PM1FilterTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("PM1Filter Type", kPM1TypeTexts, 4)
{
}

const PM1FilterRoutingParameterDescriptor& PM1Filter::RoutingDescriptor()
{
    return kPM1RoutingDescriptor;
}

const PM1FilterTypeParameterDescriptor& PM1Filter::TypeDescriptor()
{
    return kPM1TypeDescriptor;
}

// --- FilterElement -----------------------------------------------------------------------

PM1Filter::FilterElement::FilterElement(ModulationContext* context, const char* name)
    : StorableServerObject(context, name, FilterBase::kFullRange, true, false)
{
    RegisterParameter(mEnable, "Enable", &*BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1),
                      Enabled);
    RegisterParameter(mType, "Type", &kPM1TypeDescriptor, ParameterValue(TypeLowPass), Enabled);
}

PM1Filter::FilterElement::~FilterElement() = default;

PM1Filter::ElementValues
PM1Filter::FilterElement::GetModulatedFilterParameterValues(const ModulationSourceData* data) const
{
    auto& self = const_cast<FilterElement&>(*this);
    ElementValues values{};
    values.type = mType.GetInt();
    values.gainQ30 =
        static_cast<int>((int64_t{self.GetInputTrim().GetValueWithModulationsNormalizedQ30(data)} *
                          self.GetOutputLevel().GetValueWithModulationsNormalizedQ30(data)) >>
                         30);
    values.frequencyQ30 = MultiModeFilter::GetNormalizedFrequency(*this, data);
    values.resonanceQ30 = GetModulatedResonanceNormalizedQ30(data);
    return values;
}

void PM1Filter::FilterElement::CalcSection(const ModulationSourceData* data,
                                           PM1FilterSectionAudioRateParams* section, uint8_t* active,
                                           uint8_t* type) const
{
    if (!IsOn())
    {
        SetBypass(section, active, type);
        return;
    }
    const ElementValues values = GetModulatedFilterParameterValues(data);
    MultiModeFilter::CalcFilterCoefficients(&section->current, values.frequencyQ30, values.resonanceQ30,
                                            values.gainQ30, *active == 0);
    *active = 1;
    *type = static_cast<uint8_t>(values.type);
}

void PM1Filter::FilterElement::SetBypass(PM1FilterSectionAudioRateParams* section, uint8_t* active,
                                         uint8_t* type)
{
    *active = 0;
    *type = TypeLowPass;
    MultiModeFilter::SetBypassCoefficients(&section->current);
}

void PM1Filter::FilterElement::Store(TavuProtocolMessage::Filter& message, bool fourPole) const
{
    mEnable.StoreParameter(message.mutable_enable());
    const int type = mType.GetInt() >= 0 && mType.GetInt() < 4 ? mType.GetInt() : TypeLowPass;
    if (fourPole)
    {
        TavuProtocolMessage::FourPoleResonantFilter* filter = nullptr;
        switch (type)
        {
        case TypeBandReject:
            filter = message.mutable_four_pole_resonant_band_reject_filter();
            break;
        case TypeHighPass:
            filter = message.mutable_four_pole_resonant_high_pass_filter();
            break;
        case TypeBandPass:
            filter = message.mutable_four_pole_resonant_band_pass_filter();
            break;
        default:
            filter = message.mutable_four_pole_resonant_low_pass_filter();
            break;
        }
        StoreCommon(*filter->mutable_common());
        filter->set_resonance_type(TavuProtocolMessage::FourPoleResonantFilter::RESONANCE_TYPE_HIGH);
        filter->set_resonance_bass(TavuProtocolMessage::MultiModeFilterCommon::RESONANCE_BASS_FULL);
        return;
    }
    TavuProtocolMessage::MultiModeFilter* filter = nullptr;
    switch (type)
    {
    case TypeBandReject:
        filter = message.mutable_two_pole_resonant_band_reject_filter();
        break;
    case TypeHighPass:
        filter = message.mutable_two_pole_resonant_high_pass_filter();
        break;
    case TypeBandPass:
        filter = message.mutable_two_pole_resonant_band_pass_filter();
        break;
    default:
        filter = message.mutable_two_pole_resonant_low_pass_filter();
        break;
    }
    StoreCommon(*filter->mutable_common());
    filter->set_resonance_bass(TavuProtocolMessage::MultiModeFilterCommon::RESONANCE_BASS_FULL);
}

void PM1Filter::FilterElement::Recall(const TavuProtocolMessage::Filter& message, bool fourPole)
{
    if (message.has_enable())
        mEnable.RecallParameter(message.enable());
    else
        SetPM1Internal(mEnable, 1);
    const StoredFilter::FilterTypeCase which = message.filter_type_case();
    const StoredFilter::FilterTypeCase(&cases)[4] = fourPole ? kFourPoleCases : kTwoPoleCases;
    for (int type = 0; type < 4; ++type)
    {
        if (cases[type] != which)
            continue;
        SetPM1Internal(mType, type);
        const TavuProtocolMessage::FilterCommon* common = nullptr;
        bool has = false;
        switch (which)
        {
        case StoredFilter::kTwoPoleResonantLowPassFilter:
            has = message.two_pole_resonant_low_pass_filter().has_common();
            common = &message.two_pole_resonant_low_pass_filter().common();
            break;
        case StoredFilter::kTwoPoleResonantHighPassFilter:
            has = message.two_pole_resonant_high_pass_filter().has_common();
            common = &message.two_pole_resonant_high_pass_filter().common();
            break;
        case StoredFilter::kTwoPoleResonantBandPassFilter:
            has = message.two_pole_resonant_band_pass_filter().has_common();
            common = &message.two_pole_resonant_band_pass_filter().common();
            break;
        case StoredFilter::kTwoPoleResonantBandRejectFilter:
            has = message.two_pole_resonant_band_reject_filter().has_common();
            common = &message.two_pole_resonant_band_reject_filter().common();
            break;
        case StoredFilter::kFourPoleResonantLowPassFilter:
            has = message.four_pole_resonant_low_pass_filter().has_common();
            common = &message.four_pole_resonant_low_pass_filter().common();
            break;
        case StoredFilter::kFourPoleResonantHighPassFilter:
            has = message.four_pole_resonant_high_pass_filter().has_common();
            common = &message.four_pole_resonant_high_pass_filter().common();
            break;
        case StoredFilter::kFourPoleResonantBandPassFilter:
            has = message.four_pole_resonant_band_pass_filter().has_common();
            common = &message.four_pole_resonant_band_pass_filter().common();
            break;
        default:
            has = message.four_pole_resonant_band_reject_filter().has_common();
            common = &message.four_pole_resonant_band_reject_filter().common();
            break;
        }
        RecallCommon(has ? *common : TavuProtocolMessage::FilterCommon::default_instance());
        return;
    }
    ResetToDefaults();
}

void PM1Filter::FilterElement::ResetToDefaults()
{
    ResetToDefaultsCommon();
    SetPM1Internal(mEnable, 1);
    SetPM1Internal(mType, TypeLowPass);
}

// --- PM1Filter ---------------------------------------------------------------------------

PM1Filter::PM1Filter(ModulationContext* context, const char* name)
    : ServerObject(name), mContext(context), mFilterA(context, "Filter A"), mFilterB(context, "Filter B")
{
    RegisterParameter(mRouting, "Routing", &kPM1RoutingDescriptor, ParameterValue(RoutingSingle2Pole),
                      Enabled);
    AddChildObject(&mFilterA);
    AddChildObject(&mFilterB);
    UpdateParamEnables();
}

PM1Filter::~PM1Filter()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void PM1Filter::UpdateParamEnables()
{
    const int routing = mRouting.GetInt();
    mFilterB.SetEnabled(routing == RoutingSerial || routing == RoutingParallel);
}

void PM1Filter::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mRouting)
        UpdateParamEnables();
    ServerObject::HandleChildValueChanged(child, changeType);
}

void PM1Filter::CalcSections(const ModulationSourceData* data, PM1FilterAudioRateParams* audio) const
{
    const int routing = mRouting.GetInt();
    audio->parallel = routing == RoutingParallel ? 1 : 0;
    if (routing != RoutingSingle4Pole)
    {
        mFilterA.CalcSection(data, &audio->sectionA, &audio->activeA, &audio->typeA);
        mFilterB.CalcSection(data, &audio->sectionB, &audio->activeB, &audio->typeB);
        return;
    }
    if (!mFilterA.IsOn())
    {
        FilterElement::SetBypass(&audio->sectionA, &audio->activeA, &audio->typeA);
        FilterElement::SetBypass(&audio->sectionB, &audio->activeB, &audio->typeB);
        return;
    }
    const ElementValues values = mFilterA.GetModulatedFilterParameterValues(data);
    MultiModeFilter::CalcFilterCoefficients(&audio->sectionA.current, values.frequencyQ30,
                                            values.resonanceQ30, values.gainQ30, audio->activeA == 0);
    const auto second = static_cast<int>((int64_t{values.resonanceQ30} * kFourPoleSecondResonanceQ30) >> 30);
    MultiModeFilter::CalcFilterCoefficients(&audio->sectionB.current, values.frequencyQ30, second, kQ30One,
                                            audio->activeB == 0);
    audio->activeA = 1;
    audio->activeB = 1;
    audio->typeA = static_cast<uint8_t>(values.type);
    audio->typeB = static_cast<uint8_t>(values.type);
}

void PM1Filter::TriggerVoice(const Voice* voice, PM1FilterSubRateParams* /*sub*/,
                             PM1FilterAudioRateParams* audio) const
{
    audio->activeA = 0;
    audio->activeB = 0;
    audio->padding34[0] = audio->padding34[1] = 0;
    audio->padding66[0] = audio->padding66[1] = 0;
    CalcSections(voice, audio);
    CopyCurrentToStart(audio->sectionA);
    CopyCurrentToStart(audio->sectionB);
}

void PM1Filter::ProcessSubRate(const ModulationSourceData* data, PM1FilterSubRateParams* /*sub*/,
                               PM1FilterAudioRateParams* audio) const
{
    CalcSections(data, audio);
}

void PM1Filter::Store(TavuProtocolMessage::FilterMatrix& message) const
{
    const int routing = mRouting.GetInt();
    message.set_routing(routing == RoutingSerial     ? TavuProtocolMessage::FilterMatrix::SERIAL
                        : routing == RoutingParallel ? TavuProtocolMessage::FilterMatrix::PARALLEL
                                                     : TavuProtocolMessage::FilterMatrix::SINGLE);
    message.clear_filter();
    mFilterA.Store(*message.add_filter(), routing == RoutingSingle4Pole);
    mFilterB.Store(*message.add_filter(), false);
}

int PM1Filter::InterpretStoredRouting(const TavuProtocolMessage::FilterMatrix& message)
{
    switch (message.routing())
    {
    case TavuProtocolMessage::FilterMatrix::SERIAL:
        return RoutingSerial;
    case TavuProtocolMessage::FilterMatrix::PARALLEL:
        return RoutingParallel;
    default:
        break;
    }
    if (message.filter_size() > 0 && IsFourPoleResonantCase(message.filter(0).filter_type_case()))
        return RoutingSingle4Pole;
    return RoutingSingle2Pole;
}

void PM1Filter::Recall(const TavuProtocolMessage::FilterMatrix& message)
{
    const int routing = InterpretStoredRouting(message);
    SetPM1Internal(mRouting, routing);
    UpdateParamEnables();
    if (message.filter_size() < 1)
        mFilterA.ResetToDefaults();
    else
        mFilterA.Recall(message.filter(0), routing == RoutingSingle4Pole);
    if (message.filter_size() < 2)
        mFilterB.ResetToDefaults();
    else
        mFilterB.Recall(message.filter(1), false);
}
} // namespace Quorvane
