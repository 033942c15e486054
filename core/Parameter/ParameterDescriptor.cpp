#include "Parameter/ParameterDescriptor.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cstring>

#include "Parameter/ControlTaper.pb.h"
#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/ParameterTypeStorageConverter.h"
#include "Parameter/Value.pb.h"

namespace Quorvane
{

constinit ParameterTypeStorageConverter const sParameterTypeStorageConverter;

constinit std::atomic<ParameterDescriptor::Listener*> ParameterDescriptor::sGlobalListener{nullptr};

ParameterDescriptor::ParameterDescriptor(char const* name, bool) : mName(name != nullptr ? name : "") {}

ParameterDescriptor::~ParameterDescriptor()
{
    Notify(&Listener::ParameterDescriptorDeleted);
}

ParameterValue ParameterDescriptor::GetMinValueAsParameterValue() const
{
    return ParameterValue(static_cast<int32_t>(GetMinValue()));
}

ParameterValue ParameterDescriptor::GetMaxValueAsParameterValue() const
{
    return ParameterValue(static_cast<int32_t>(GetMaxValue()));
}

ParameterValue ParameterDescriptor::GetValueWithRelativeSteps(ParameterValue const& value, int steps,
                                                              bool coarse) const
{
    int64_t delta = steps;
    if (coarse)
    {
        delta *= GetCoarseChangeMultiplier();
    }
    // SetValue clips afterwards; only keep the sum inside int32.
    return ParameterValue(SaturateToInt32(delta + value.GetInt32()));
}

namespace
{

float ClampPosition(float x)
{
    if (!(x >= 0.0f))
    {
        return 0.0f; // also NaN
    }
    return x > 1.0f ? 1.0f : x;
}

} // namespace

ParameterValue ParameterDescriptor::TransformControlPositionToValue(float position) const
{
    float const x = ClampPosition(position);
    if (auto const* taper = GetControlTaper(); taper != nullptr && !taper->IsEmpty())
    {
        return taper->TransformControlPositionToValue(x);
    }
    int64_t const min = GetMinValue();
    int64_t const max = GetMaxValue();
    float const span = static_cast<float>(max - min);
    return ParameterValue(SaturateToInt32(min + RoundToEvenInt32(span * x)));
}

float ParameterDescriptor::TransformValueToControlPosition(ParameterValue const& value) const
{
    int32_t const min = GetMinValue();
    int32_t const max = GetMaxValue();
    int32_t n = value.GetInt32();
    n = std::max(n, min);
    n = std::min(n, max);
    if (auto const* taper = GetControlTaper(); taper != nullptr && !taper->IsEmpty())
    {
        return taper->TransformValueToControlPosition(ParameterValue(n));
    }
    if (max == min)
    {
        return 0.0f;
    }
    return static_cast<float>(static_cast<int64_t>(n) - min) /
           static_cast<float>(static_cast<int64_t>(max) - min);
}

void ParameterDescriptor::Store(TavuProtocolMessage::ParameterDescriptor& message) const
{
    if (mName[0] != '\0')
    {
        message.set_name(mName);
    }
    GetMinValueAsParameterValue().ToMessageValue(message.mutable_min_value());
    GetMaxValueAsParameterValue().ToMessageValue(message.mutable_max_value());
    message.set_can_modulate(CanModulate());
    message.set_allow_undo(AllowUndo());
    message.set_type(static_cast<TavuProtocolMessage::ParameterDescriptor_Type>(
        sParameterTypeStorageConverter.ToStored(GetParameterType())));
    if (std::string const unit = GetUnitText(); !unit.empty())
    {
        message.set_unit_text(unit);
    }
    if (int const length = GetMaxTextLength(); length != 0)
    {
        message.set_max_text_length(length);
    }
    if (auto const* taper = GetControlTaper())
    {
        taper->Store(*message.mutable_control_taper());
    }
    int const groups = GetNumValueGroups();
    for (int i = 0; i < groups; ++i)
    {
        message.add_value_group_name(GetValueGroupName(i));
    }
}

void ParameterDescriptor::Notify(void (Listener::*member)(ParameterDescriptor const*)) const
{
    mListeners.Notify([this, member](Listener* listener) { (listener->*member)(this); });
    if (Listener* global = sGlobalListener.load(std::memory_order_acquire))
    {
        (global->*member)(this);
    }
}

void ParameterDescriptor::NotifyDescriptorChanged() const
{
    Notify(&Listener::ParameterDescriptorChanged);
}

void ParameterDescriptor::AddDescriptorListener(Listener* listener) const
{
    mListeners.Add(listener);
}

void ParameterDescriptor::RemoveDescriptorListener(Listener* listener) const
{
    mListeners.Remove(listener);
}

// ---------------------------------------------------------------------------

IntParameterDescriptor::IntParameterDescriptor(char const* name, ParameterTextConverter const* textConverter,
                                               ParameterStorageConverter const* storageConverter)
    : ParameterDescriptor(name, false), mTextConverter(nullptr), mStorageConverter(nullptr)
{
    Initialize(textConverter, storageConverter);
}

void IntParameterDescriptor::Initialize(ParameterTextConverter const* textConverter,
                                        ParameterStorageConverter const* storageConverter)
{
    mTextConverter =
        textConverter != nullptr ? textConverter : &IntegerNumberParameterTextConverter<false>::Instance;
    mStorageConverter =
        storageConverter != nullptr ? storageConverter : &GenericParameterStorageConverter::m_instance;
}

QUORVANE_SHARED_INSTANCE(IntParameterDescriptor, IntParameterDescriptor, sDummyInstance, "Dummy");

int IntParameterDescriptor::ClipInt(int value) const
{
    value = std::max(value, GetMinValue());
    value = std::min(value, GetMaxValue());
    return value;
}

void IntParameterDescriptor::ClipValue(ParameterValue& value) const
{
    value.SetInt32(ClipInt(value.GetInt32()));
}

bool IntParameterDescriptor::IsValidValue(ParameterValue const& value) const
{
    int32_t const n = value.GetInt32();
    return GetMinValue() <= n && n <= GetMaxValue();
}

ParameterValue IntParameterDescriptor::ConvertTextToValue(std::string const& text) const
{
    ParameterValue value(static_cast<int32_t>(mTextConverter->ConvertTextToValue(text)));
    ClipValue(value);
    return value;
}

std::string IntParameterDescriptor::ConvertValueToText(ParameterValue const& value) const
{
    return mTextConverter->ConvertValueToText(ClipInt(value.GetInt32()));
}

int IntParameterDescriptor::GetMaxTextLength() const
{
    return mTextConverter->GetMaxTextLength();
}

std::string IntParameterDescriptor::GetUnitText() const
{
    return mTextConverter->GetUnitText();
}

ParameterValue IntParameterDescriptor::ConvertValueToStorage(ParameterValue const& value) const
{
    ParameterValue clipped(value);
    ClipValue(clipped);
    return mStorageConverter->ConvertValueToStorage(*this, clipped);
}

ParameterValue IntParameterDescriptor::ConvertValueFromStorage(ParameterValue const& stored) const
{
    ParameterValue value = mStorageConverter->ConvertValueFromStorage(*this, stored);
    ClipValue(value);
    return value;
}

// ---------------------------------------------------------------------------

BasicParameterDescriptor::BasicParameterDescriptor(char const* name, int min, int max,
                                                   ParameterTextConverter const* textConverter,
                                                   ParameterType type,
                                                   ParameterStorageConverter const* storageConverter,
                                                   bool canModulate)
    : IntParameterDescriptor(name, textConverter, storageConverter), mMin(min), mMax(max), mType(type)
{
    if (canModulate)
    {
        SetDefaultModulationIntensityDescriptor();
    }
}

BasicParameterDescriptor::~BasicParameterDescriptor() = default;

void BasicParameterDescriptor::SetDefaultModulationIntensityDescriptor()
{
    SetModulationIntensityDescriptor(std::make_unique<ModulationIntensityParameterDescriptor>(this));
}

void BasicParameterDescriptor::SetModulationIntensityDescriptor(
    std::unique_ptr<ModulationIntensityParameterDescriptor> descriptor)
{
    mModulationIntensityDescriptor = std::move(descriptor);
}

IntegerParameterDescriptor::IntegerParameterDescriptor(char const* name, int min, int max, bool canModulate)
    : BasicParameterDescriptor(name, min, max,
                               min < 0 ? static_cast<ParameterTextConverter const*>(
                                             &IntegerNumberParameterTextConverter<true>::Instance)
                                       : &IntegerNumberParameterTextConverter<false>::Instance,
                               TypeNumericInt, nullptr, canModulate)
{
}

// ---------------------------------------------------------------------------

BoolParameterDescriptor::BoolParameterDescriptor(char const* name, bool canModulate)
    : BasicParameterDescriptor(name, 0, 1, nullptr, TypeToggle, nullptr, canModulate)
{
}

std::string BoolParameterDescriptor::ConvertValueToText(ParameterValue const& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
    {
        return "Off";
    }
    switch (value.GetInt32())
    {
    case 0:
        return "Off";
    case 1:
        return "On";
    default:
        return std::string();
    }
}

ParameterValue BoolParameterDescriptor::ConvertTextToValue(std::string const& text) const
{
    // Read back the descriptor's own texts; anything else as a number.
    if (text == "On")
    {
        return ParameterValue(1);
    }
    if (text == "Off")
    {
        return ParameterValue(0);
    }
    return BasicParameterDescriptor::ConvertTextToValue(text);
}

QUORVANE_SHARED_INSTANCE(BoolParameterDescriptor, BoolParameterDescriptor, ModulatableInstance,
                         "Bool Modulatable", true);
QUORVANE_SHARED_INSTANCE(BoolParameterDescriptor, BoolParameterDescriptor, NonModulatableInstance,
                         "Bool Non-Modulatable", false);

// ---------------------------------------------------------------------------

FixedStringListParameterDescriptor::FixedStringListParameterDescriptor(
    char const* name, char const* const* strings, int count,
    ParameterStorageConverter const* storageConverter, bool canModulate)
    : BasicParameterDescriptor(name, 0, count - 1, nullptr, TypeStringList, storageConverter, false),
      mStrings(strings), mCount(count), mMaxTextLength(0)
{
    for (int i = 0; i < count; ++i)
    {
        mMaxTextLength = std::max(mMaxTextLength, static_cast<int>(std::strlen(strings[i])));
    }
    if (canModulate)
    {
        SetModulationIntensityDescriptor(std::make_unique<ModulationIntensityParameterDescriptor>(
            this, &IntegerNumberParameterTextConverter<false>::Instance,
            &GenericParameterStorageConverter::m_instance));
    }
}

std::string FixedStringListParameterDescriptor::ConvertValueToText(ParameterValue const& value) const
{
    int32_t const index = value.GetInt32();
    if (index < 0 || index >= mCount)
    {
        return std::string();
    }
    return mStrings[index];
}

ParameterValue FixedStringListParameterDescriptor::ConvertTextToValue(std::string const& text) const
{
    for (int i = 0; i < mCount; ++i)
    {
        if (text == mStrings[i])
        {
            return ParameterValue(i);
        }
    }
    return ParameterValue(0);
}

// ---------------------------------------------------------------------------

StringParameterDescriptor::StringParameterDescriptor(char const* name, int maxTextLength)
    : ParameterDescriptor(name, false), mMaxTextLength(maxTextLength)
{
}

void StringParameterDescriptor::ClipValue(ParameterValue& value) const
{
    if (mMaxTextLength <= 0 || !value.IsString())
    {
        return;
    }
    char const* text = value.GetCString();
    size_t const length = std::strlen(text);
    if (length > static_cast<size_t>(mMaxTextLength))
    {
        value.Set(std::string(text, static_cast<size_t>(mMaxTextLength)));
    }
}

QUORVANE_SHARED_INSTANCE(NameStringParameterDescriptor, NameStringParameterDescriptor, Instance,
                         "Name String", 256);

// ---------------------------------------------------------------------------

ParameterDescriptorStorage::ParameterDescriptorStorage() : ParameterDescriptor("", false)
{
    SetName(mNameString.c_str());
}

std::string ParameterDescriptorStorage::GetValueGroupName(int index) const
{
    if (index < 0 || index >= static_cast<int>(mValueGroupNames.size()))
    {
        return std::string();
    }
    return mValueGroupNames[static_cast<size_t>(index)];
}

void ParameterDescriptorStorage::Recall(TavuProtocolMessage::ParameterDescriptor const& message)
{
    mNameString = message.name();
    SetName(mNameString.c_str());
    mMinValue.FromMessageValue(message.min_value());
    mMaxValue.FromMessageValue(message.max_value());
    mCanModulate = message.can_modulate();
    mAllowUndo = message.allow_undo();
    mUnitText = message.unit_text();
    mType = static_cast<ParameterType>(sParameterTypeStorageConverter.FromStored(message.type()));
    mMaxTextLength = message.max_text_length();
    if (&message != &TavuProtocolMessage::ParameterDescriptor::default_instance() &&
        message.has_control_taper())
    {
        if (auto taper = ParameterControlTaper::CreateAndRecall(message.control_taper()))
        {
            mControlTaper = std::move(taper);
        }
    }
    mValueGroupNames.resize(static_cast<size_t>(message.value_group_name_size()));
    for (int i = 0; i < message.value_group_name_size(); ++i)
    {
        mValueGroupNames[static_cast<size_t>(i)] = message.value_group_name(i);
    }
}

} // namespace Quorvane
