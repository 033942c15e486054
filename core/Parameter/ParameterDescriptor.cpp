/*
 * Implements what parameters ask of their description: keeping a value in range, turning it into
 * text, storage form or control position and back, and telling listeners about changes. The base
 * class works through its own virtual getters, so a subclass that supplies a range or a taper gets
 * the shared transforms and Store without more code. Integer descriptors put clipping around a
 * text converter and a storage converter, while string lists treat the value as an index. Store
 * writes a descriptor into a message and ParameterDescriptorStorage::Recall rebuilds one from it,
 * so the two must agree on the fields.
 */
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

// constinit makes the compiler reject a run-time initialiser, so this object is ready before the
// constructors of other static objects run.
constinit const ParameterTypeStorageConverter sParameterTypeStorageConverter;

constinit std::atomic<ParameterDescriptor::Listener*> ParameterDescriptor::sGlobalListener{nullptr};

// Keeps the pointer and does not copy the text, so the characters must outlive the descriptor. A
// null name becomes an empty one, which lets Store read mName[0] without a test.
ParameterDescriptor::ParameterDescriptor(const char* name, bool) : mName(name != nullptr ? name : "") {}

ParameterDescriptor::~ParameterDescriptor()
{
    // By now the derived part is gone. A virtual call made from a listener reaches this base
    // class, where some functions are pure, so listeners should use the pointer just to recognise
    // the descriptor. The listener list is still alive, because members are destroyed after this
    // body.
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

ParameterValue ParameterDescriptor::GetValueWithRelativeSteps(const ParameterValue& value, int steps,
                                                              bool coarse) const
{
    // Worked out in 64 bits, since steps times the multiplier can pass the int32 range. With a
    // multiplier of 10, -3 coarse steps from 100 give 70.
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
    // Written as a negated test because comparisons with NaN are false: x < 0.0f would let NaN
    // through to the float-to-integer conversion.
    if (!(x >= 0.0f))
    {
        return 0.0f; // also NaN
    }
    return x > 1.0f ? 1.0f : x;
}

} // namespace

ParameterValue ParameterDescriptor::TransformControlPositionToValue(float position) const
{
    const float x = ClampPosition(position);
    // A taper with points replaces the linear mapping altogether, and its result is returned
    // without a clip to this descriptor's range.
    if (const auto* taper = GetControlTaper(); taper != nullptr && !taper->IsEmpty())
    {
        return taper->TransformControlPositionToValue(x);
    }
    const int64_t min = GetMinValue();
    const int64_t max = GetMaxValue();
    // The difference is taken in 64 bits, as a full int32 range would overflow. For -100 to 100
    // and x = 0.75 the span is 200, so the result is -100 + 150 = 50.
    const float span = static_cast<float>(max - min);
    return ParameterValue(SaturateToInt32(min + RoundToEvenInt32(span * x)));
}

float ParameterDescriptor::TransformValueToControlPosition(const ParameterValue& value) const
{
    const int32_t min = GetMinValue();
    const int32_t max = GetMaxValue();
    int32_t n = value.GetInt32();
    // Clipping first keeps the linear result between 0.0 and 1.0. It also means a taper is asked
    // about values inside the range.
    n = std::max(n, min);
    n = std::min(n, max);
    if (const auto* taper = GetControlTaper(); taper != nullptr && !taper->IsEmpty())
    {
        return taper->TransformValueToControlPosition(ParameterValue(n));
    }
    // A range with a single value would divide zero by zero below. The base class default of 0 to
    // 0 ends up here.
    if (max == min)
    {
        return 0.0f;
    }
    // The counterpart of the linear mapping above: in -100 to 100 the value 50 gives 150 / 200 =
    // 0.75.
    return static_cast<float>(static_cast<int64_t>(n) - min) /
           static_cast<float>(static_cast<int64_t>(max) - min);
}

void ParameterDescriptor::Store(TavuProtocolMessage::ParameterDescriptor& message) const
{
    // An empty name, an empty unit and a text length of 0 are left out of the message; Recall then
    // reads the field defaults, which mean the same.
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
    if (const int length = GetMaxTextLength(); length != 0)
    {
        message.set_max_text_length(length);
    }
    // The test is for null and not for IsEmpty, so a taper without points is still written.
    if (const auto* taper = GetControlTaper())
    {
        taper->Store(*message.mutable_control_taper());
    }
    // Names are added in index order, because their place in the repeated field is the group
    // number that Recall restores.
    const int groups = GetNumValueGroups();
    for (int i = 0; i < groups; ++i)
    {
        message.add_value_group_name(GetValueGroupName(i));
    }
}

void ParameterDescriptor::Notify(void (Listener::*member)(const ParameterDescriptor*)) const
{
    mListeners.Notify([this, member](Listener* listener) { (listener->*member)(this); });
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread replaces the global listener in between.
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

void ParameterDescriptor::ReserveDescriptorListenerRoom(std::size_t count) const
{
    mListeners.ReserveRoom(count);
}

// ---------------------------------------------------------------------------

IntParameterDescriptor::IntParameterDescriptor(const char* name, const ParameterTextConverter* textConverter,
                                               const ParameterStorageConverter* storageConverter)
    : ParameterDescriptor(name, false), mTextConverter(nullptr), mStorageConverter(nullptr)
{
    Initialize(textConverter, storageConverter);
}

void IntParameterDescriptor::Initialize(const ParameterTextConverter* textConverter,
                                        const ParameterStorageConverter* storageConverter)
{
    // A null argument selects a default, so both pointers are set once the constructor has run,
    // and the methods below use them without a test. The converters are not owned and must outlive
    // the descriptor.
    mTextConverter =
        textConverter != nullptr ? textConverter : &IntegerNumberParameterTextConverter<false>::Instance;
    mStorageConverter =
        storageConverter != nullptr ? storageConverter : &GenericParameterStorageConverter::m_instance;
}

// Has no range of its own, so the base class limits of 0 and 0 apply and ClipValue turns whatever
// integer it is given into 0.
QUORVANE_SHARED_INSTANCE(IntParameterDescriptor, IntParameterDescriptor, sDummyInstance, "Dummy");

// Asks the virtual getters, so a subclass changes clipping by overriding the limits. In a range of
// 0 to 127, 200 becomes 127 and -5 becomes 0.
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

bool IntParameterDescriptor::IsValidValue(const ParameterValue& value) const
{
    const int32_t n = value.GetInt32();
    return GetMinValue() <= n && n <= GetMaxValue();
}

ParameterValue IntParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    // The converter is given the text alone and knows nothing of the range, so the number it reads
    // has to be clipped here.
    ParameterValue value(static_cast<int32_t>(mTextConverter->ConvertTextToValue(text)));
    ClipValue(value);
    return value;
}

std::string IntParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // Clipped first, so an out-of-range value shows the text of the nearest limit.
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

ParameterValue IntParameterDescriptor::ConvertValueToStorage(const ParameterValue& value) const
{
    // Clips a copy, as the caller's value is const. The converter also receives this descriptor,
    // so that it can ask for the range.
    ParameterValue clipped(value);
    ClipValue(clipped);
    return mStorageConverter->ConvertValueToStorage(*this, clipped);
}

ParameterValue IntParameterDescriptor::ConvertValueFromStorage(const ParameterValue& stored) const
{
    ParameterValue value = mStorageConverter->ConvertValueFromStorage(*this, stored);
    // The limits apply to parameter values and not to their stored form, so the clip has to follow
    // the conversion.
    ClipValue(value);
    return value;
}

// ---------------------------------------------------------------------------

BasicParameterDescriptor::BasicParameterDescriptor(const char* name, int min, int max,
                                                   const ParameterTextConverter* textConverter,
                                                   ParameterType type,
                                                   const ParameterStorageConverter* storageConverter,
                                                   bool canModulate)
    : IntParameterDescriptor(name, textConverter, storageConverter), mMin(min), mMax(max), mType(type)
{
    // Done in the body, when the range and type are already set, because the new descriptor is
    // handed a pointer to this one.
    if (canModulate)
    {
        SetDefaultModulationIntensityDescriptor();
    }
}

// Defined here and not in the header, where ModulationIntensityParameterDescriptor is an
// incomplete type that unique_ptr could not delete.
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

// The sign of the minimum picks the text converter: -12 takes the true variant, 0 takes the false
// one. The two are distinct types, so the cast gives both branches of the conditional a common
// pointer type.
IntegerParameterDescriptor::IntegerParameterDescriptor(const char* name, int min, int max, bool canModulate)
    : BasicParameterDescriptor(name, min, max,
                               min < 0 ? static_cast<const ParameterTextConverter*>(
                                             &IntegerNumberParameterTextConverter<true>::Instance)
                                       : &IntegerNumberParameterTextConverter<false>::Instance,
                               TypeNumericInt, nullptr, canModulate)
{
}

// ---------------------------------------------------------------------------

BoolParameterDescriptor::BoolParameterDescriptor(const char* name, bool canModulate)
    : BasicParameterDescriptor(name, 0, 1, nullptr, TypeToggle, nullptr, canModulate)
{
}

// Does not clip as the integer version does: 2 gives an empty text, not "On". A value that is not
// an int32 reads as "Off".
std::string BoolParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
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

ParameterValue BoolParameterDescriptor::ConvertTextToValue(const std::string& text) const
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
    // The base class clips to 0 or 1, so text that the converter reads as 5 ends up as 1. The
    // comparisons above are case-sensitive, so "on" also takes this path.
    return BasicParameterDescriptor::ConvertTextToValue(text);
}

// This shared descriptor and the next differ in the flag: here the constructor builds a modulation
// intensity descriptor, there the pointer stays null and CanModulate is false.
QUORVANE_SHARED_INSTANCE(BoolParameterDescriptor, BoolParameterDescriptor, ModulatableInstance,
                         "Bool Modulatable", true);
QUORVANE_SHARED_INSTANCE(BoolParameterDescriptor, BoolParameterDescriptor, NonModulatableInstance,
                         "Bool Non-Modulatable", false);

// ---------------------------------------------------------------------------

FixedStringListParameterDescriptor::FixedStringListParameterDescriptor(
    const char* name, const char* const* strings, int count,
    const ParameterStorageConverter* storageConverter, bool canModulate)
    : BasicParameterDescriptor(name, 0, count - 1, nullptr, TypeStringList, storageConverter, false),
      mStrings(strings), mCount(count), mMaxTextLength(0)
{
    // Measured once here, in bytes, so GetMaxTextLength need not walk the list again.
    for (int i = 0; i < count; ++i)
    {
        mMaxTextLength = std::max(mMaxTextLength, static_cast<int>(std::strlen(strings[i])));
    }
    // The base constructor was passed false, so it built no default intensity descriptor. This one
    // is given its converters explicitly, and its amounts read as numbers and not as entries of
    // the list.
    if (canModulate)
    {
        SetModulationIntensityDescriptor(std::make_unique<ModulationIntensityParameterDescriptor>(
            this, &IntegerNumberParameterTextConverter<false>::Instance,
            &GenericParameterStorageConverter::m_instance));
    }
}

std::string FixedStringListParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    const int32_t index = value.GetInt32();
    // Both bounds are tested because the value arrives unclipped; an index outside the list gives
    // an empty text.
    if (index < 0 || index >= mCount)
    {
        return std::string();
    }
    return mStrings[index];
}

// Needs an exact match, and the first of two equal strings wins. Unknown text gives 0, which a
// caller cannot tell from a match on the first entry.
ParameterValue FixedStringListParameterDescriptor::ConvertTextToValue(const std::string& text) const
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

StringParameterDescriptor::StringParameterDescriptor(const char* name, int maxTextLength)
    : ParameterDescriptor(name, false), mMaxTextLength(maxTextLength)
{
}

// Shortens a string to the limit, counted in bytes: with a limit of 4, "Piano" becomes "Pian".
// Values that are not strings stay as they are, as does everything when the limit is 0 or below.
void StringParameterDescriptor::ClipValue(ParameterValue& value) const
{
    if (mMaxTextLength <= 0 || !value.IsString())
    {
        return;
    }
    const char* text = value.GetCString();
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(mMaxTextLength))
    {
        // The shortened text is built as a separate string before Set replaces the value that the
        // text pointer was taken from.
        value.Set(std::string(text, static_cast<size_t>(mMaxTextLength)));
    }
}

QUORVANE_SHARED_INSTANCE(NameStringParameterDescriptor, NameStringParameterDescriptor, Instance,
                         "Name String", 256);

// ---------------------------------------------------------------------------

ParameterDescriptorStorage::ParameterDescriptorStorage() : ParameterDescriptor("", false)
{
    // The base constructor runs before mNameString exists, so it gets a literal first and the name
    // is pointed at the member here.
    SetName(mNameString.c_str());
}

std::string ParameterDescriptorStorage::GetValueGroupName(int index) const
{
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(mValueGroupNames.size()))
    {
        return std::string();
    }
    return mValueGroupNames[static_cast<size_t>(index)];
}

// Overwrites the recalled state from the message, and may be called again on the same object. It
// tells no listeners; a caller that wants them told uses NotifyDescriptorChanged afterwards.
void ParameterDescriptorStorage::Recall(const TavuProtocolMessage::ParameterDescriptor& message)
{
    mNameString = message.name();
    // Assigning to mNameString can move its buffer, so the base class pointer has to be set again
    // after each assignment.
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
    // Resizing also drops surplus names from an earlier Recall, so the group count matches this
    // message.
    mValueGroupNames.resize(static_cast<size_t>(message.value_group_name_size()));
    for (int i = 0; i < message.value_group_name_size(); ++i)
    {
        mValueGroupNames[static_cast<size_t>(i)] = message.value_group_name(i);
    }
}

} // namespace Quorvane
