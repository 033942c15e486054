/*
 * Converts parameter values between the range a server's descriptor uses and the one presented
 * through a target descriptor, either by linear scaling or by a lookup table. Each remapping is
 * tied to a descriptor name and can be stored to and recalled from a protobuf message, whose
 * transform type decides which class is built. A list holds the remappings in order and answers
 * lookups by name with the first match. The list's mutex guards its vector, so lookups may run in
 * parallel while changes are exclusive.
 */
#include "API/Client/ParameterDescriptorRemapping.h"

#include "API/Client/ParameterDescriptorRemapping.pb.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/ParameterTextConverter.h"
#include "Parameter/Value.pb.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace Quorvane
{
using RemappingMessage = TavuProtocolMessage::ParameterDescriptorRemapping;

// The transform type written here is not read back by Recall: CreateAndRecall needs it earlier, to
// choose the class before any fields are filled in.
void ParameterDescriptorRemapping::Store(RemappingMessage& message) const
{
    message.set_remap_from_descriptor_name(mDescriptorName);
    mTargetDescriptor.Store(*message.mutable_remap_to_descriptor());
    message.set_transform_type(static_cast<RemappingMessage::TransformType>(GetStorateTransformType()));
    StoreAdditional(message);
}

void ParameterDescriptorRemapping::Recall(const RemappingMessage& message)
{
    mDescriptorName = message.remap_from_descriptor_name();
    mTargetDescriptor.Recall(message.remap_to_descriptor());
    RecallAdditional(message);
    // The converter depends on the target's type, so the target must be recalled first. String and
    // string list targets get none; all other types share one static instance.
    const ParameterDescriptor::ParameterType type = mTargetDescriptor.GetParameterType();
    mTextConverter = type == ParameterDescriptor::TypeString || type == ParameterDescriptor::TypeStringList
                         ? nullptr
                         : &IntegerNumberParameterTextConverter<false>::Instance;
}

std::shared_ptr<ParameterDescriptorRemapping>
ParameterDescriptorRemapping::CreateAndRecall(const RemappingMessage& message)
{
    std::shared_ptr<ParameterDescriptorRemapping> remapping;
    switch (static_cast<int>(message.transform_type()))
    {
    case TransformTable:
        remapping = std::make_shared<ParameterDescriptorTableRemapping>();
        break;
    case TransformLinear:
        remapping = std::make_shared<ParameterDescriptorLinearRemapping>();
        break;
    // An unsupported type gives null, which the list's Recall leaves out.
    default:
        return nullptr;
    }
    remapping->Recall(message);
    return remapping;
}

namespace
{
float RangeEndAsFloat(const ParameterValue& end)
{
    return end.GetType() == ParameterValue::TypeFloat ? end.GetFloat() : 0.0f;
}

// Differences wrap as 32-bit integers do on the device rather than being
// undefined.
std::int32_t WrappingDifference(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int32_t WrappingSum(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
} // namespace

// Maps the value's relative position in one range to the same position in the other; fromServer
// picks the direction. Nothing is clamped, so a value outside the source range lands outside the
// destination range too. Without a server descriptor the value passes unchanged.
ParameterValue ParameterDescriptorLinearRemapping::DoTransform(const ParameterDescriptor* serverDescriptor,
                                                               const ParameterValue& value,
                                                               bool fromServer) const
{
    if (serverDescriptor == nullptr)
        return value;
    const ParameterValue serverMin = serverDescriptor->GetMinValueAsParameterValue();
    const ParameterValue serverMax = serverDescriptor->GetMaxValueAsParameterValue();
    const ParameterValue presentedMin = GetTargetDescriptor().GetMinValueAsParameterValue();
    const ParameterValue presentedMax = GetTargetDescriptor().GetMaxValueAsParameterValue();

    // The value's own type selects the arithmetic, not the type of either descriptor.
    if (value.GetType() == ParameterValue::TypeFloat)
    {
        const float sMin = RangeEndAsFloat(serverMin);
        const float sMax = RangeEndAsFloat(serverMax);
        const float pMin = RangeEndAsFloat(presentedMin);
        const float pMax = RangeEndAsFloat(presentedMax);
        if (sMin == sMax || pMin == pMax)
            return value;
        const float v = value.GetFloat();
        if (fromServer)
            return ParameterValue(pMin + (v - sMin) / (sMax - sMin) * (pMax - pMin));
        return ParameterValue(sMin + (v - pMin) / (pMax - pMin) * (sMax - sMin));
    }

    const std::int32_t sMin = serverMin.GetInt32();
    const std::int32_t sMax = serverMax.GetInt32();
    const std::int32_t pMin = presentedMin.GetInt32();
    const std::int32_t pMax = presentedMax.GetInt32();
    // Unequal ends also have a nonzero wrapped difference, so this check keeps the division below
    // from dividing by zero.
    if (sMin == sMax || pMin == pMax)
        return value;
    const std::int32_t v = value.GetInt32();
    const std::int32_t fromMin = fromServer ? sMin : pMin;
    const std::int32_t fromMax = fromServer ? sMax : pMax;
    const std::int32_t toMin = fromServer ? pMin : sMin;
    const std::int32_t toMax = fromServer ? pMax : sMax;
    // With server 0..127 and presented 0..100, 64 from the server becomes 64 / 127 * 100 = 50.39,
    // rounded to 50. Back again, 50 / 100 * 127 = 63.5 rounds to 64.
    const float scaled = static_cast<float>(WrappingDifference(v, fromMin)) /
                         static_cast<float>(WrappingDifference(fromMax, fromMin)) *
                         static_cast<float>(WrappingDifference(toMax, toMin));
    return ParameterValue(WrappingSum(toMin, RoundToEvenInt32(scaled)));
}

ParameterValue
ParameterDescriptorTableRemapping::TransformValueToServer(const ParameterDescriptor* /*server*/,
                                                          const ParameterValue& value) const
{
    // Keys are presented values and mapped values are server values. A value without an entry is
    // sent as it is.
    auto found = mTable.find(value);
    return found != mTable.end() ? found->second : value;
}

ParameterValue
ParameterDescriptorTableRemapping::TransformValueFromServer(const ParameterDescriptor* /*server*/,
                                                            const ParameterValue& value) const
{
    // An empty table maps nothing: the value passes unchanged.
    if (mTable.empty())
        return value;
    // The reverse direction scans the whole table, and when several keys share a server value the
    // first in table order wins. An unlisted server value falls back to the first key: with 1 to
    // 10 and 2 to 20 in that order, 20 gives 2 and 15 gives 1.
    for (const auto& [from, to] : mTable)
        if (to == value)
            return from;
    return mTable.begin()->first;
}

void ParameterDescriptorTableRemapping::StoreAdditional(RemappingMessage& message) const
{
    for (const auto& [from, to] : mTable)
    {
        RemappingMessage::TransformValue* entry = message.add_transform_table();
        // Null is a legal table value on either side and is written explicitly as one.
        if (from.IsNull())
            entry->mutable_from()->set_null_value(0);
        else
            from.ToMessageValue(entry->mutable_from());
        if (to.IsNull())
            entry->mutable_to()->set_null_value(0);
        else
            to.ToMessageValue(entry->mutable_to());
    }
}

void ParameterDescriptorTableRemapping::RecallAdditional(const RemappingMessage& message)
{
    mTable.clear();
    for (const RemappingMessage::TransformValue& entry : message.transform_table())
    {
        ParameterValue from;
        if (entry.has_from())
            from.FromMessageValue(entry.from());
        ParameterValue to;
        if (entry.has_to())
            to.FromMessageValue(entry.to());
        // When a key occurs twice in the message, the later entry replaces the earlier one.
        mTable.insert_or_assign(std::move(from), std::move(to));
    }
}

void ParameterDescriptorRemappingList::AddParameterDescriptorRemapping(
    std::shared_ptr<const ParameterDescriptorRemapping> remapping)
{
    std::unique_lock<std::shared_mutex> lock(mMutex);
    mRemappings.push_back(std::move(remapping));
}

// Matches by pointer, not by descriptor name, and removes one occurrence at most. An unknown
// remapping changes nothing.
void ParameterDescriptorRemappingList::RemoveParameterDescriptorRemapping(
    const std::shared_ptr<const ParameterDescriptorRemapping>& remapping)
{
    std::unique_lock<std::shared_mutex> lock(mMutex);
    auto found = std::find(mRemappings.begin(), mRemappings.end(), remapping);
    if (found != mRemappings.end())
        mRemappings.erase(found);
}

// The returned shared pointer keeps the remapping alive even if it is removed or the list is
// recalled meanwhile.
std::shared_ptr<const ParameterDescriptorRemapping>
ParameterDescriptorRemappingList::GetRemapping(const std::string& name) const
{
    std::shared_lock<std::shared_mutex> lock(mMutex);
    for (const std::shared_ptr<const ParameterDescriptorRemapping>& remapping : mRemappings)
        if (remapping != nullptr && remapping->GetDescriptorName() == name)
            return remapping;
    return nullptr;
}

// Counts null entries too, although GetRemapping and Store skip them.
std::size_t ParameterDescriptorRemappingList::GetNumRemappings() const
{
    std::shared_lock<std::shared_mutex> lock(mMutex);
    return mRemappings.size();
}

void ParameterDescriptorRemappingList::Store(
    TavuProtocolMessage::ParameterDescriptorRemappingList& message) const
{
    std::shared_lock<std::shared_mutex> lock(mMutex);
    for (const std::shared_ptr<const ParameterDescriptorRemapping>& remapping : mRemappings)
        if (remapping != nullptr)
            remapping->Store(*message.add_remapping());
}

void ParameterDescriptorRemappingList::Recall(
    const TavuProtocolMessage::ParameterDescriptorRemappingList& message)
{
    // The new list is built before the lock is taken, so readers wait only for the swap and see
    // either the old list or the complete new one.
    std::vector<std::shared_ptr<const ParameterDescriptorRemapping>> recalled;
    for (const RemappingMessage& stored : message.remapping())
        if (std::shared_ptr<ParameterDescriptorRemapping> remapping =
                ParameterDescriptorRemapping::CreateAndRecall(stored))
            recalled.push_back(std::move(remapping));
    std::unique_lock<std::shared_mutex> lock(mMutex);
    mRemappings = std::move(recalled);
}
} // namespace Quorvane
