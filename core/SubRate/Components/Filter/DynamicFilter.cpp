/*
 * Runs one voice filter slot that holds an exchangeable filter model. The slot's type picks the
 * model class in CreateObjectOfType and also the field of the message's oneof, so Store and Recall
 * need no separate type field. At note start TriggerVoice marks the voice's slices with a running
 * flag and the type; at each tick ProcessSubRate compares these marks with the slot and passes the
 * call to the model if they still agree. Initialize has to run once before the slot is used, since
 * the constructor sets up just the enable parameter.
 */
#include "SubRate/Components/Filter/DynamicFilter.h"

#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/Filter/MultiModeFilter.h"
#include "SubRate/Components/Filter/TableDrivenFilters.h"

namespace Quorvane
{
namespace
{
// Stored as the oneof field number.
constexpr StringListTable<int, int, kNumDynamicFilterTypes> kFilterTypeList{{
    {"Bypass", 1},
    {"LPF Simple 2-pole", 10},
    {"LPF Simple 4-pole", 11},
    {"LPF 2-pole", 12},
    {"LPF 4-pole", 16},
    {"LPF RW-55", 22},
    {"LPF Dumarel", 23},
    {"HPF 2-pole", 13},
    {"HPF 4-pole", 17},
    {"HPF RW-55", 21},
    {"BPF 2-pole", 14},
    {"BPF 4-pole", 18},
    {"Band Reject 2-pole", 15},
    {"Band Reject 4-pole", 19},
    {"Multi Filter", 20},
}};

// A null model or one of another class fails the cast, and its settings are not written. The
// caller has by then already called the mutable accessor, which selects the oneof field, so the
// type is stored even then.
template <class Model, class Message> void StoreFilterModel(const FilterBase* model, Message* message)
{
    if (auto* typed = dynamic_cast<const Model*>(model))
        typed->Store(*message);
}

template <class Model, class Message>
void RecallFilterModel(FilterBase* model, bool present, const Message& message)
{
    // When the message carries a different filter type, the model is recalled from the empty
    // default instance instead of being skipped. A failed cast, which includes a null model, does
    // nothing.
    if (auto* typed = dynamic_cast<Model*>(model))
        typed->Recall(present ? message : Message::default_instance());
}
} // namespace

// Names and stored numbers come from one table whose row index is the DynamicFilterType value, so
// its rows must stay in enum order. Row 6, for instance, is "LPF Dumarel" with stored number 23,
// matching DynamicFilterTypeDumarel = 6. Stored messages depend on the number, so it must stay the
// same even if a row moves.
ParameterDescriptorFilterType::ParameterDescriptorFilterType()
    : FixedStringListParameterDescriptor("Filter Type", kFilterTypeList.GetNames(), kNumDynamicFilterTypes,
                                         &kFilterTypeList)
{
}

const ParameterDescriptorFilterType& DynamicFilter::GetTypeDescriptor()
{
    static const ParameterDescriptorFilterType descriptor;
    return descriptor;
}

DynamicFilter::DynamicFilter(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mEnable, "Enable", &*BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1),
                      Enabled);
}

// Empties the child list before the base destructors run. Passing false detaches the model without
// deleting it, because deleting it here as well as in the holder would free it twice.
DynamicFilter::~DynamicFilter()
{
    // The typed holder deletes the model after this.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void DynamicFilter::Initialize()
{
    // Value 0 is DynamicFilterTypeBypass.
    InitializeType(&GetTypeDescriptor(), ParameterValue(0));
}

// Returns a newly allocated model that the typed holder then owns. Bypass shares the default
// branch with any value outside the enum, so an unknown type also yields a bypass and not null. A
// new type needs a case here, a row in kFilterTypeList, and a case in both Store and Recall.
FilterBase* DynamicFilter::CreateObjectOfType(DynamicFilterType type)
{
    ModulationContext* context = GetModulationContext();
    switch (type)
    {
    case DynamicFilterTypeTwoPoleLowPass:
        return new TwoPoleLowPassFilter(context, "Two Pole Lowpass Filter");
    case DynamicFilterTypeFourPoleLowPass:
        return new FourPoleLowPassFilter(context, "Four Pole Lowpass");
    case DynamicFilterTypeTwoPoleResonantLowPass:
        return new TwoPoleResonantLowPassFilter(context, "");
    case DynamicFilterTypeFourPoleResonantLowPass:
        return new FourPoleResonantLowPassFilter(context, "");
    case DynamicFilterTypeRW55LowPass:
        return new RW55LowPassFilter(context, "");
    case DynamicFilterTypeDumarel:
        return new DumarelFilter(context, "");
    case DynamicFilterTypeTwoPoleResonantHighPass:
        return new TwoPoleResonantHighPassFilter(context, "");
    case DynamicFilterTypeFourPoleResonantHighPass:
        return new FourPoleResonantHighPassFilter(context, "");
    case DynamicFilterTypeRW55HighPass:
        return new RW55HighPassFilter(context, "");
    case DynamicFilterTypeTwoPoleResonantBandPass:
        return new TwoPoleResonantBandPassFilter(context, "");
    case DynamicFilterTypeFourPoleResonantBandPass:
        return new FourPoleResonantBandPassFilter(context, "");
    case DynamicFilterTypeTwoPoleResonantBandReject:
        return new TwoPoleResonantBandRejectFilter(context, "");
    case DynamicFilterTypeFourPoleResonantBandReject:
        return new FourPoleResonantBandRejectFilter(context, "");
    case DynamicFilterTypeMultiFilter:
        return new TwoPoleMultiFilter(context, "");
    default:
        return new BypassFilter(context, "");
    }
}

// An inactive or empty slot is marked with running 0 and type 0, and its model slices are left as
// they were. Enabling the slot later does not bring it into a voice started this way, because
// ProcessSubRate requires running to be 1.
void DynamicFilter::TriggerVoice(const Voice* voice, DynamicFilterSubRateParams* sub,
                                 DynamicFilterAudioRateParams* audio) const
{
    const FilterBase* model = GetObject();
    if (!IsActive() || model == nullptr)
    {
        sub->running = 0;
        audio->type = 0;
        return;
    }
    sub->running = 1;
    // Types run from 0 to 14, so the cast to int8_t loses nothing. ProcessSubRate later compares
    // this copy with the slot's current type.
    audio->type = static_cast<int8_t>(GetType());
    model->TriggerVoice(voice, &sub->model, &audio->model);
}

// The slices were set up by the model type that started the voice, so a different model must not
// write to them. If a voice started with type 3 and the slot then changes to 7, the types differ
// and the tick returns with the slices untouched; going back to 3 lets the updates resume. Turning
// the slot off also freezes the slices, but leaves running at 1.
void DynamicFilter::ProcessSubRate(const ModulationSourceData* data, DynamicFilterSubRateParams* sub,
                                   DynamicFilterAudioRateParams* audio) const
{
    const FilterBase* model = GetObject();
    if (!IsActive() || model == nullptr || sub->running != 1 || audio->type != static_cast<int8_t>(GetType()))
        return;
    model->ProcessSubRate(data, &sub->model, &audio->model);
}

void DynamicFilter::ResetToDefaults()
{
    SetType(DynamicFilterTypeBypass);
    mEnable.SetValue(ParameterValue(1), ChangeTypeInternal, false);
}

// The type is recorded by which mutable accessor is called, since that selects the oneof field. A
// Dumarel slot, type 6, selects dumarel_filter, and Recall maps field number 23 back to 6 through
// kFilterTypeList. The accessor used for a type must therefore be the field whose number stands in
// that type's row.
void DynamicFilter::Store(TavuProtocolMessage::Filter& message) const
{
    mEnable.StoreParameter(message.mutable_enable());
    const FilterBase* model = GetObject();
    switch (GetType())
    {
    case DynamicFilterTypeTwoPoleLowPass:
        StoreFilterModel<TwoPoleLowPassFilter>(model, message.mutable_two_pole_low_pass_filter());
        break;
    case DynamicFilterTypeFourPoleLowPass:
        StoreFilterModel<FourPoleLowPassFilter>(model, message.mutable_four_pole_low_pass_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantLowPass:
        StoreFilterModel<TwoPoleResonantLowPassFilter>(model,
                                                       message.mutable_two_pole_resonant_low_pass_filter());
        break;
    case DynamicFilterTypeFourPoleResonantLowPass:
        StoreFilterModel<FourPoleResonantLowPassFilter>(model,
                                                        message.mutable_four_pole_resonant_low_pass_filter());
        break;
    // Both RW-55 types store through a common base class, so the cast cannot tell low pass from
    // high pass; the oneof field chosen here does.
    case DynamicFilterTypeRW55LowPass:
        StoreFilterModel<RW55FilterBase>(model, message.mutable_rw55_low_pass_filter());
        break;
    case DynamicFilterTypeDumarel:
        StoreFilterModel<DumarelFilter>(model, message.mutable_dumarel_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantHighPass:
        StoreFilterModel<TwoPoleResonantHighPassFilter>(model,
                                                        message.mutable_two_pole_resonant_high_pass_filter());
        break;
    case DynamicFilterTypeFourPoleResonantHighPass:
        StoreFilterModel<FourPoleResonantHighPassFilter>(
            model, message.mutable_four_pole_resonant_high_pass_filter());
        break;
    case DynamicFilterTypeRW55HighPass:
        StoreFilterModel<RW55FilterBase>(model, message.mutable_rw55_high_pass_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantBandPass:
        StoreFilterModel<TwoPoleResonantBandPassFilter>(model,
                                                        message.mutable_two_pole_resonant_band_pass_filter());
        break;
    case DynamicFilterTypeFourPoleResonantBandPass:
        StoreFilterModel<FourPoleResonantBandPassFilter>(
            model, message.mutable_four_pole_resonant_band_pass_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantBandReject:
        StoreFilterModel<TwoPoleResonantBandRejectFilter>(
            model, message.mutable_two_pole_resonant_band_reject_filter());
        break;
    case DynamicFilterTypeFourPoleResonantBandReject:
        StoreFilterModel<FourPoleResonantBandRejectFilter>(
            model, message.mutable_four_pole_resonant_band_reject_filter());
        break;
    case DynamicFilterTypeMultiFilter:
        StoreFilterModel<TwoPoleMultiFilter>(model, message.mutable_two_pole_multi_filter());
        break;
    default:
        // A bypass slot stores no model.
        break;
    }
}

// Restores the type first, then enable, then the model's settings, because the type decides which
// model is there to receive them. An equal type keeps the current model object.
void DynamicFilter::Recall(const TavuProtocolMessage::Filter& message)
{
    using M = TavuProtocolMessage::Filter;
    const int type = kFilterTypeList.FromStored(static_cast<int32_t>(message.filter_type_case()));
    if (type != GetType())
    {
        // Straight to the value: a recall of a sounding slot runs under the
        // sub-rate blocker and must not queue the change behind it.
        ParameterValue value(type);
        GetTypeParameter().SetValueInternal(value, ChangeTypeInternal);
    }
    // A message without the field gives 1, the same value the constructor registers.
    if (message.has_enable())
        mEnable.RecallParameter(message.enable());
    else
        mEnable.SetValue(ParameterValue(1), ChangeTypeInternal, false);
    // Fetched after the type change, which can replace the model; a pointer taken earlier could
    // refer to the old one.
    FilterBase* model = GetObject();
    const auto present = message.filter_type_case();
    // Branches on the slot's resulting type, not on the field the message holds. If the two
    // differ, present is false and the model gets the default message.
    switch (GetType())
    {
    case DynamicFilterTypeTwoPoleLowPass:
        RecallFilterModel<TwoPoleLowPassFilter>(model, present == M::kTwoPoleLowPassFilter,
                                                message.two_pole_low_pass_filter());
        break;
    case DynamicFilterTypeFourPoleLowPass:
        RecallFilterModel<FourPoleLowPassFilter>(model, present == M::kFourPoleLowPassFilter,
                                                 message.four_pole_low_pass_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantLowPass:
        RecallFilterModel<TwoPoleResonantLowPassFilter>(model, present == M::kTwoPoleResonantLowPassFilter,
                                                        message.two_pole_resonant_low_pass_filter());
        break;
    case DynamicFilterTypeFourPoleResonantLowPass:
        RecallFilterModel<FourPoleResonantLowPassFilter>(model, present == M::kFourPoleResonantLowPassFilter,
                                                         message.four_pole_resonant_low_pass_filter());
        break;
    case DynamicFilterTypeRW55LowPass:
        RecallFilterModel<RW55FilterBase>(model, present == M::kRw55LowPassFilter,
                                          message.rw55_low_pass_filter());
        break;
    case DynamicFilterTypeDumarel:
        RecallFilterModel<DumarelFilter>(model, present == M::kDumarelFilter, message.dumarel_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantHighPass:
        RecallFilterModel<TwoPoleResonantHighPassFilter>(model, present == M::kTwoPoleResonantHighPassFilter,
                                                         message.two_pole_resonant_high_pass_filter());
        break;
    case DynamicFilterTypeFourPoleResonantHighPass:
        RecallFilterModel<FourPoleResonantHighPassFilter>(model,
                                                          present == M::kFourPoleResonantHighPassFilter,
                                                          message.four_pole_resonant_high_pass_filter());
        break;
    case DynamicFilterTypeRW55HighPass:
        RecallFilterModel<RW55FilterBase>(model, present == M::kRw55HighPassFilter,
                                          message.rw55_high_pass_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantBandPass:
        RecallFilterModel<TwoPoleResonantBandPassFilter>(model, present == M::kTwoPoleResonantBandPassFilter,
                                                         message.two_pole_resonant_band_pass_filter());
        break;
    case DynamicFilterTypeFourPoleResonantBandPass:
        RecallFilterModel<FourPoleResonantBandPassFilter>(model,
                                                          present == M::kFourPoleResonantBandPassFilter,
                                                          message.four_pole_resonant_band_pass_filter());
        break;
    case DynamicFilterTypeTwoPoleResonantBandReject:
        RecallFilterModel<TwoPoleResonantBandRejectFilter>(model,
                                                           present == M::kTwoPoleResonantBandRejectFilter,
                                                           message.two_pole_resonant_band_reject_filter());
        break;
    case DynamicFilterTypeFourPoleResonantBandReject:
        RecallFilterModel<FourPoleResonantBandRejectFilter>(model,
                                                            present == M::kFourPoleResonantBandRejectFilter,
                                                            message.four_pole_resonant_band_reject_filter());
        break;
    case DynamicFilterTypeMultiFilter:
        RecallFilterModel<TwoPoleMultiFilter>(model, present == M::kTwoPoleMultiFilter,
                                              message.two_pole_multi_filter());
        break;
    default:
        break;
    }
}
} // namespace Quorvane
