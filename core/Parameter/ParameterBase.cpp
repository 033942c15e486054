/*
 * Implements parameters: a value under a replaceable descriptor, with modulation routes as child
 * objects. Integer and boolean values end in SetParameterValueInternalHelper, which stores the
 * integer and its normalized Q30 form; the modulated getters add the routes' sum to that form,
 * clamp it and convert it to the units asked for. Value writes take sValueMutex and walks over the
 * routes the child-list mutex, while the descriptor and the route factory are atomics. Values and
 * routes also pass to and from protobuf messages, and a list of paths can put saved values back.
 */
#include "Parameter/ParameterBase.h"
#include "Util/FixedPoint.h"

#include <atomic>
#include <limits>

#include "Object/ObjectDirectory.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <boost/thread/locks.hpp>

namespace Quorvane
{

LightRecursiveMutex ParameterBase::sValueMutex;

namespace
{
std::atomic<ParameterBase::RouteFactory> gRouteFactory{nullptr};

// Stands in for a null descriptor, so GetParameterDescriptor never returns null and the callers
// here dereference its result unchecked.
const ParameterDescriptor* Dummy()
{
    return &IntParameterDescriptor::sDummyInstance;
}
} // namespace

namespace ParameterDetail
{
ParameterValue ToParameterValue(int value)
{
    return ParameterValue(static_cast<std::int32_t>(value));
}
ParameterValue ToParameterValue(bool value)
{
    return ParameterValue(static_cast<std::int32_t>(value ? 1 : 0));
}
ParameterValue ToParameterValue(long long value)
{
    return ParameterValue(value);
}
ParameterValue ToParameterValue(const std::string& value)
{
    return ParameterValue(value);
}
ParameterValue ToParameterValue(const Poco::UUID& value)
{
    return ParameterValue(value);
}
ParameterValue ToParameterValue(const ParameterValue& value)
{
    return value;
}
} // namespace ParameterDetail

// --- ServerObject's parameter registration -----------------------------------

void ServerObject::RegisterParameter(ParameterBase& parameter)
{
    AddChildObject(&parameter, -1);
}

void ServerObject::RegisterParameter(ParameterBase& parameter, const char* name,
                                     const ParameterDescriptor* descriptor,
                                     const ParameterValue& initialValue, Enablement enablement)
{
    parameter.InitializeValue(name, descriptor, initialValue, enablement);
    AddChildObject(&parameter, -1);
}

// --- ParameterBase -------------------------------------------------------------

ParameterBase::ParameterBase(const char* name) : DynamicSizeObjectGroupBase(name), mDescriptor(Dummy()) {}

void ParameterBase::SetRouteFactory(RouteFactory factory)
{
    gRouteFactory.store(factory, std::memory_order_release);
}

void ParameterBase::InitializeValue(const char* name, const ParameterDescriptor* descriptor,
                                    const ParameterValue& value, Enablement enablement)
{
    SetNameInternal(name == nullptr ? "" : name);
    SetEnabled(enablement == Enabled);
    // The descriptor goes in before the value, because storing an integer derives its Q30 form
    // from the descriptor in place. The initial value is not clipped here, so it should already be
    // in range.
    mDescriptor.store(descriptor != nullptr ? descriptor : Dummy(), std::memory_order_release);
    SetParameterValueInternal(value);
}

void ParameterBase::SetParameterDescriptor(const ParameterDescriptor* descriptor)
{
    if (descriptor == nullptr)
        descriptor = Dummy();
    if (descriptor == GetParameterDescriptor())
        return;
    mDescriptor.store(descriptor, std::memory_order_release);
    NotifyObjectValueDescriptorReassigned();
    // The current value was set under the old descriptor, so it is clipped by the new one and set
    // again.
    ParameterValue value = GetValue();
    descriptor->ClipValue(value);
    SetValueInternal(value, ChangeTypeInternal);
}

const char* ParameterBase::GetChildStorageTypeName() const
{
    return TavuProtocolMessage::Modulation::descriptor()->name().c_str();
}

int ParameterBase::GetNumCreatableChildObjects(int requested) const
{
    // Routes need both a descriptor that allows modulation and an installed factory.
    if (!GetParameterDescriptor()->CanModulate() || gRouteFactory.load(std::memory_order_acquire) == nullptr)
        return 0;
    return DynamicSizeObjectGroupBase::GetNumCreatableChildObjects(requested);
}

Object* ParameterBase::ConstructChildObject(int index)
{
    RouteFactory factory = gRouteFactory.load(std::memory_order_acquire);
    return factory == nullptr ? nullptr : factory(*this, LiteralNumberStrings::Get(index));
}

void ParameterBase::RecallParameter(const TavuProtocolMessage::StringParameter& message)
{
    SetValueFromStorage(ParameterValue(message.value()), false);
}

void ParameterBase::RecallParameter(const TavuProtocolMessage::UuidParameter& message)
{
    Poco::UUID uuid;
    // Only a payload of exactly 16 bytes is copied; any other length leaves the
    // default-constructed nil UUID, so the copy cannot read past the data.
    if (message.value().size() == 16)
        uuid.copyFrom(message.value().data());
    SetValueFromStorage(ParameterValue(uuid), false);
}

void ParameterBase::StoreParameter(TavuProtocolMessage::StringParameter* message) const
{
    message->set_value(GetValueForStorage().GetString());
}

void ParameterBase::StoreParameter(TavuProtocolMessage::UuidParameter* message) const
{
    const ParameterValue value = GetValueForStorage();
    char bytes[16] = {};
    if (value.GetType() == ParameterValue::TypeUuid)
        value.GetUuid().copyTo(bytes);
    message->set_value(bytes, sizeof bytes);
}

void ParameterBase::StoreModulations(TavuProtocolMessage::ModulationList* list) const
{
    // Each route is fetched under the child-list mutex and stored outside
    // it: the sub-rate thread sums routes under the same mutex, so it is
    // held for one look-up at a time.
    for (int i = 0;; ++i)
    {
        Object* route = nullptr;
        {
            boost::unique_lock<RecursiveMutex> lock(sChildListMutex);
            if (i >= GetNumChildObjectsUnlocked())
                break;
            route = GetChildObjectUnlocked(i);
        }
        // An element is added for each child, even one that then writes nothing into it, so a
        // route keeps its position in the list.
        TavuProtocolMessage::Modulation* element = list->add_modulation();
        const auto* typed = dynamic_cast<const ModulationRouteBase*>(route);
        if (typed != nullptr && typed->StoreRoute(*element))
            continue;
        std::string buffer;
        if (route != nullptr && route->WriteToBuffer(&buffer))
            element->ParseFromString(buffer);
    }
}

void ParameterBase::RecallModulations(const TavuProtocolMessage::ModulationList& list)
{
    // Old routes go first, even for an empty list, so a recall never merges with what was there
    // and the new routes start at child index 0.
    DeleteAllChildObjects();
    if (list.modulation_size() == 0)
        return;
    // If fewer routes are created than the list holds, the remaining elements are dropped.
    const int created = CreateChildObjectsAt(-1, list.modulation_size(), ChangeTypeInternal);
    for (int i = 0; i < created; ++i)
    {
        if (Object* route = GetMutableChildObject(i))
            route->ReadFromBuffer(list.modulation(i).SerializeAsString());
    }
}

// --- ModulatableIntParameterBase ----------------------------------------------

int ModulatableIntParameterBase::Normalize(int value, int multiplier, int shift)
{
    const std::int64_t p = static_cast<std::int64_t>(value) * multiplier;
    const std::int64_t scale = std::int64_t(1) << shift;
    const std::int64_t h = scale / 2;
    // Rounds to nearest, halves away from zero. The right shift rounds down, so the negative
    // branch adds scale - 1 to make it round up. With shift 2, p = 6 gives 8 >> 2 = 2 and p = -6
    // gives -5 >> 2 = -2; merely adding the half to -6 would give -1.
    const std::int64_t r = p >= 0 ? (p + h) >> shift : (p - h + scale - 1) >> shift;
    if (r > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (r < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<int>(r);
}

void ModulatableIntParameterBase::SetParameterValueInternalHelper(int value)
{
    // One lock spans both stores, so two writers cannot leave the integer of one beside the Q30
    // form of the other. Readers load the two atomics without it and may briefly see a new integer
    // with the old form.
    MutexLock<LightRecursiveMutex> lock(sValueMutex);
    StoreNativeValueLocked(value);
    const ModulationIntensityParameterDescriptor* intensity =
        GetParameterDescriptor()->GetModulationIntensityDescriptor();
    mNormalized.store(
        intensity == nullptr ? 0 : Normalize(value, intensity->GetMultiplier(), intensity->GetShift()),
        std::memory_order_relaxed);
}

// Moves the value part of the way to a limit: relative is a Q30 fraction of the distance to the
// maximum when positive, to the minimum when negative. With v at 0.25, a maximum of 1.0 and
// relative at 0.5, the result is 0.25 + 0.75 * 0.5 = 0.625. Nothing is clamped, so relative must
// stay within -1.0 to 1.0.
int ModulatableIntParameterBase::GetRelativeAdjustedValueNormalizedQ30(int relative) const
{
    const int v = GetValueNormalizedQ30();
    if (relative == 0)
        return v;
    const ModulationIntensityParameterDescriptor* intensity =
        GetParameterDescriptor()->GetModulationIntensityDescriptor();
    const std::int64_t maximum = intensity == nullptr ? 0 : intensity->GetNormalizedMax();
    const std::int64_t minimum = intensity == nullptr ? 0 : intensity->GetNormalizedMin();
    if (relative > 0)
        return static_cast<int>(v + (((maximum - v) * relative) >> 30));
    return static_cast<int>(v + (((minimum - v) * -static_cast<std::int64_t>(relative)) >> 30));
}

int ModulatableIntParameterBase::ConvertValueNormalizedQ30ToParameterUnitsQ14(int normalized) const
{
    const ModulationIntensityParameterDescriptor* intensity =
        GetParameterDescriptor()->GetModulationIntensityDescriptor();
    const std::int64_t fullScale =
        intensity == nullptr ? 0 : static_cast<std::int64_t>(intensity->GetFullScale());
    return NormalizedQ30ToUnitsQ14(normalized, fullScale);
}

void ModulatableIntParameterBase::RecallParameter(const TavuProtocolMessage::IntParameter& message)
{
    SetValueFromStorage(ParameterValue(static_cast<std::int32_t>(message.value())), false);
    // A message without a modulation list reads as an empty list, so the parameter loses the
    // routes it had.
    RecallModulations(message.modulation_list());
}

void ModulatableIntParameterBase::RecallParameter(const TavuProtocolMessage::BoolParameter& message)
{
    SetValueFromStorage(ParameterValue(static_cast<std::int32_t>(message.value() ? 1 : 0)), false);
    RecallModulations(message.modulation_list());
}

void ModulatableIntParameterBase::RecallParameter(const TavuProtocolMessage::FloatParameter& message)
{
    SetValueFromStorage(ParameterValue(message.value()), false);
    RecallModulations(message.modulation_list());
}

void ModulatableIntParameterBase::StoreParameter(TavuProtocolMessage::IntParameter* message) const
{
    message->set_value(GetValueForStorage().GetInt32());
    StoreModulations(message->mutable_modulation_list());
}

void ModulatableIntParameterBase::StoreParameter(TavuProtocolMessage::BoolParameter* message) const
{
    message->set_value(GetValueForStorage().GetInt32() != 0);
    StoreModulations(message->mutable_modulation_list());
}

void ModulatableIntParameterBase::StoreParameter(TavuProtocolMessage::FloatParameter* message) const
{
    message->set_value(GetValueForStorage().GetFloat());
    StoreModulations(message->mutable_modulation_list());
}

void ModulatableIntParameterBase::HandleChildAdded(int index, int count)
{
    for (int i = index; i < index + count; ++i)
    {
        // Children that are gone or are not modulation routes fail the cast and are skipped.
        if (ModulationRouteBase* route = dynamic_cast<ModulationRouteBase*>(GetMutableChildObject(i)))
            route->RegisterWithTarget(*this);
    }
    DynamicSizeObjectGroupBase::HandleChildAdded(index, count);
}

// --- modulated values ------------------------------------------------------------

const ModulationIntensityParameterDescriptor* ModulatableIntParameterBase::GetIntensityDescriptor() const
{
    return GetParameterDescriptor()->GetModulationIntensityDescriptor();
}

int ModulatableIntParameterBase::GetNormalizedMinQ30() const
{
    const ModulationIntensityParameterDescriptor* intensity = GetIntensityDescriptor();
    return intensity == nullptr ? 0 : intensity->GetNormalizedMin();
}

int ModulatableIntParameterBase::GetNormalizedMaxQ30() const
{
    const ModulationIntensityParameterDescriptor* intensity = GetIntensityDescriptor();
    return intensity == nullptr ? 0 : intensity->GetNormalizedMax();
}

// The cast is unchecked, so the child must be a modulation route. The lock ends on return and does
// not keep the route alive for the caller.
ModulationRouteBase* ModulatableIntParameterBase::GetModulation(int index) const
{
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    return static_cast<ModulationRouteBase*>(GetChildObjectUnlocked(index));
}

// The sum is 64 bits wide and left unclamped, so opposing routes cancel in whatever order they
// come: 1.5 + 1.5 - 2.0 gives 1.0, although the 3.0 in between does not fit a Q30 int.
long long ModulatableIntParameterBase::SumRoutesNormalizedQ30(const ModulationSourceData* data) const
{
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    long long sum = 0;
    const int n = GetNumChildObjectsUnlocked();
    for (int i = 0; i < n; ++i)
        sum += static_cast<const ModulationRouteBase*>(GetChildObjectUnlocked(i))->CalculateQ30(*this, data);
    return sum;
}

bool ModulatableIntParameterBase::HasValidModulations(const ModulationSourceData* data) const
{
    // This unlocked look spares parameters without routes the lock; the count is read again under
    // it because it may have changed since.
    if (GetNumChildObjectsUnlocked() == 0)
        return false;
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjectsUnlocked();
    for (int i = 0; i < n; ++i)
    {
        if (static_cast<const ModulationRouteBase*>(GetChildObjectUnlocked(i))->IsValid(data))
            return true;
    }
    return false;
}

int ModulatableIntParameterBase::AddModulationsClamped(long long sum) const
{
    const int v = GetValueNormalizedQ30();
    // A zero sum returns the stored form as it is; other sums are clamped. With limits 0 and 1.0,
    // a value of 0.75 and a sum of 0.5 give 1.0.
    if (sum == 0)
        return v;
    return static_cast<int>(SaturateToRange(v + sum, GetNormalizedMinQ30(), GetNormalizedMaxQ30()));
}

int ModulatableIntParameterBase::GetRelativeAdjustedValueWithModulationsNormalizedQ30(
    const ModulationSourceData* data, int relative) const
{
    // The routes are added after the relative shift, and the order matters. With v and relative at
    // 0.5, a maximum of 1.0 and a sum of -0.25, this gives 0.75 - 0.25 = 0.5; adding the routes
    // first would give 0.625.
    const int v = GetRelativeAdjustedValueNormalizedQ30(relative);
    const long long sum = GetModulationsSumNormalizedQ30(data);
    if (sum == 0)
        return v;
    return static_cast<int>(SaturateToRange(v + sum, GetNormalizedMinQ30(), GetNormalizedMaxQ30()));
}

float ModulatableIntParameterBase::GetLinearGainWithModulations(const ModulationSourceData* data) const
{
    return GainDecibelParameterDescriptor::CalculateLinearGain(GetValueWithModulationsQ14(data));
}

int ModulatableIntParameterBase::RoutedValueQ14(const ModulationSourceData* data) const
{
    const ModulationIntensityParameterDescriptor* intensity = GetIntensityDescriptor();
    const std::int64_t fullScale = intensity == nullptr ? 0 : intensity->GetFullScale();
    return NormalizedQ30ToUnitsQ14(GetValueWithModulationsNormalizedQ30(data), fullScale);
}

short ModulatableIntParameterBase::GetValueWithModulationsNormalizedQ14(
    const ModulationSourceData* data) const
{
    return Q30ToQ14(GetValueWithModulationsNormalizedQ30(data));
}

int ModulatableIntParameterBase::GetValueWithModulationsScaled(const ModulationSourceData* data,
                                                               int scale) const
{
    return ScaleByQ30(scale, GetValueWithModulationsNormalizedQ30(data));
}

ModulationValue<int> ModulatableIntParameterBase::ConvertModulationValueNormalizedQ30ToParameterUnitsQ14(
    ModulationValue<int> value) const
{
    const ModulationIntensityParameterDescriptor* intensity = GetIntensityDescriptor();
    const std::int64_t fullScale = intensity == nullptr ? 0 : intensity->GetFullScale();
    return {NormalizedQ30ToUnitsQ14(value.first, fullScale),
            NormalizedQ30ToUnitsQ14(value.second, fullScale)};
}

// Only the first half is held to the normalized limits; the second is just saturated to 32 bits
// and may lie outside them.
ModulationValue<int>
ModulatableIntParameterBase::ClipValueWithModulationsNormalizedQ30(ModulationValue<long long> value) const
{
    return {static_cast<int>(SaturateToRange(value.first, GetNormalizedMinQ30(), GetNormalizedMaxQ30())),
            SaturateToInt32(value.second)};
}

// Here modulation replaces the value instead of adding to it. From v = 0.5, routes that start at
// 0.2 give 0.2; turning the value to 0.6 gives 0.6; the routes moving to 0.3 give 0.3. If both
// move at once, the modulation wins. The state must persist between calls and serve one parameter,
// since each call compares with the last.
int ModulatableIntParameterBase::GetOverwriteValueOrModulationsNormalizedQ30(
    const ModulationSourceData* data, OverwriteModulationSubRateParams& state) const
{
    const int v = GetValueNormalizedQ30();
    if (!HasValidModulations(data))
    {
        // Clearing lastValid makes the next call with valid routes take their sum, even if it
        // equals the stored 0.
        state = {v, false, 0, v};
        return v;
    }
    const int m = static_cast<int>(
        SaturateToRange(GetModulationsSumNormalizedQ30(data), GetNormalizedMinQ30(), GetNormalizedMaxQ30()));
    // Whichever moved last, the value or its modulation, decides.
    if (!state.lastValid || m != state.lastModulation)
        state.output = m;
    else if (v != state.lastValue)
        state.output = v;
    state.lastValue = v;
    state.lastValid = true;
    state.lastModulation = m;
    return state.output;
}

// --- ReferringParameterValueList ------------------------------------------------

bool ReferringParameterValueList::ReferringParameterValueRecord::RestoreParameter() const
{
    boost::intrusive_ptr<Object> object = ObjectDirectory::Resolve(path);
    if (!object)
        return false;
    object->SetValue(value, Object::ChangeTypeInternal, false);
    return true;
}

void ReferringParameterValueList::AddParameter(const Object* object)
{
    if (object == nullptr)
        return;
    const std::string path = object->GetFullPath();
    // A path that does not resolve now is left out, since RestoreParameter finds its object by
    // path alone. A path added twice is recorded twice, and the later record wins on restoring.
    if (!ObjectDirectory::Resolve(path))
        return;
    mRecords.push_back({path, object->GetValue()});
}

void ReferringParameterValueList::RestoreParameters() const
{
    // The result is ignored, so one vanished parameter does not stop the rest from being restored.
    for (const ReferringParameterValueRecord& record : mRecords)
        record.RestoreParameter();
}

} // namespace Quorvane
