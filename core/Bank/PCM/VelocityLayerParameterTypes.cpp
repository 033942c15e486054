/*
 * Implements the parameter types a velocity layer uses: its start offset, its stereo channel
 * choice, UUID values and the shared fade and detune ranges. The start-offset descriptor follows
 * the selected multisample: UpdateMultiSample copies what that multisample offers into atomics,
 * and ConvertValueToText numbers the choices from these copies without taking a lock. IsValidValue
 * asks the multisample itself and therefore holds the zone mutex. Conversion to and from storage
 * uses fixed numbers and does not depend on the selection.
 */
#include "Bank/PCM/VelocityLayerParameterTypes.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Bank/PCM/SampleReference.pb.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// Numbers of the stored layer's StartOffset enumeration.
constexpr int kStoredNormal = 0;
constexpr int kStoredLegato = 1;
constexpr int kStoredLoopOnly = 2;
// Additional offsets are stored from here upwards, apart from the three fixed choices above.
constexpr int kStoredFirstAdditional = 10;

bool IsInteger(ParameterValue const& value)
{
    return value.GetType() == ParameterValue::TypeInt32;
}
} // namespace

std::string MakeOrdinalNumberString(int n)
{
    switch (n)
    {
    case 1:
        return "1st";
    case 2:
        return "2nd";
    case 3:
        return "3rd";
    default:
        return std::to_string(n) + "th";
    }
}

std::recursive_mutex& GetMultiSampleZoneMutex()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static std::recursive_mutex mutex;
    return mutex;
}

// --- StartOffsetParameterDescriptor ---------------------------------------------------

StartOffsetParameterDescriptor::StartOffsetParameterDescriptor()
    : IntParameterDescriptor("MultiSample Set Velocity Zone Start Offset")
{
}

// The pointer is kept without ownership and IsValidValue follows it later, so it must be replaced
// or cleared before the multisample is destroyed.
void StartOffsetParameterDescriptor::UpdateMultiSample(const MultiSampleBase* multiSample)
{
    mMultiSample.store(multiSample, std::memory_order_release);
    mAdditionalCount.store(0, std::memory_order_relaxed);
    mLegatoValid.store(false, std::memory_order_relaxed);
    if (multiSample == nullptr)
    {
        mLoopOnlyValid.store(false, std::memory_order_relaxed);
        return;
    }
    // The number of valid offsets decides both flags: 1 allows loop only, 2 or more allow legato
    // as well.
    const int valid = multiSample->GetValidStartOffsets();
    mLoopOnlyValid.store(valid > 0, std::memory_order_relaxed);
    mLegatoValid.store(valid > 1, std::memory_order_relaxed);
    int count = 0;
    // Counts only the unbroken run from index 1: if 1, 2 and 4 are valid, the count is 2.
    while (count < kStartIndexLastAdditional && multiSample->HasValidAdditionalStartOffset(count + 1))
        ++count;
    mAdditionalCount.store(count, std::memory_order_relaxed);
}

ParameterValue StartOffsetParameterDescriptor::ConvertValueToStorage(ParameterValue const& value) const
{
    if (!IsInteger(value))
        return ParameterValue(kStoredNormal);
    const int n = value.GetInt32();
    if (n == kStartIndexLegato)
        return ParameterValue(kStoredLegato);
    if (n == kStartIndexLoopOnly)
        return ParameterValue(kStoredLoopOnly);
    // Index n is stored as 9 + n, so 1 becomes 10. An index that matches no case is stored as
    // normal.
    if (n >= kStartIndexFirstAdditional && n <= kStartIndexLastAdditional)
        return ParameterValue(kStoredFirstAdditional - 1 + n);
    return ParameterValue(kStoredNormal);
}

ParameterValue StartOffsetParameterDescriptor::ConvertValueFromStorage(ParameterValue const& stored) const
{
    if (!IsInteger(stored))
        return ParameterValue(kStartIndexNormal);
    const int n = stored.GetInt32();
    if (n == kStoredLegato)
        return ParameterValue(kStartIndexLegato);
    if (n == kStoredLoopOnly)
        return ParameterValue(kStartIndexLoopOnly);
    // Undoes the mapping above: 10 comes back as 1. The upper bound is exclusive, and stored
    // numbers that belong to no choice load as normal.
    if (n >= kStoredFirstAdditional && n < kStoredFirstAdditional + kStartIndexLastAdditional)
        return ParameterValue(n - kStoredFirstAdditional + 1);
    return ParameterValue(kStartIndexNormal);
}

std::string StartOffsetParameterDescriptor::ConvertValueToText(ParameterValue const& value) const
{
    if (!IsInteger(value) || value.GetInt32() == kStartIndexNormal)
        return "Off";
    const int n = value.GetInt32();
    const int additional = GetAdditionalCount();
    // The user counts the additional offsets first, then legato, then loop only.
    if (n == kStartIndexLegato)
    {
        // With three additional offsets legato reads "4th" and loop only "5th".
        if (additional > 0)
            return MakeOrdinalNumberString(additional + 1);
        return IsLegatoValid() ? "1st" : "Off";
    }
    if (n == kStartIndexLoopOnly)
    {
        if (additional > 0)
            return MakeOrdinalNumberString(additional + 2);
        // Without additional offsets loop only comes second after a valid legato and moves up to
        // "1st" when legato is not offered.
        if (IsLegatoValid())
            return "2nd";
        return IsLoopOnlyValid() ? "1st" : "Off";
    }
    // An additional offset's index is already its ordinal.
    return MakeOrdinalNumberString(n);
}

bool StartOffsetParameterDescriptor::IsValidValue(ParameterValue const& value) const
{
    if (!IsInteger(value) || value.GetInt32() == kStartIndexNormal)
        return true;
    // UpdateMultiSample runs under the same mutex, so the selection cannot change between fetching
    // the pointer and querying the multisample.
    std::lock_guard<std::recursive_mutex> lock(GetMultiSampleZoneMutex());
    const MultiSampleBase* multiSample = GetMultiSample();
    // Until the metadata is complete no value can be judged, so each is accepted rather than
    // refused on partial data.
    if (multiSample == nullptr || !multiSample->IsMetadataCompletelyLoaded())
        return true;
    const int n = value.GetInt32();
    const int valid = multiSample->GetValidStartOffsets();
    if (n == kStartIndexLegato)
        return valid > 1;
    if (n == kStartIndexLoopOnly)
        return valid > 0;
    // Loop only is the highest index in use; legato and loop only are handled by now, so what
    // passes this test is looked up as an additional offset.
    if (n > kStartIndexLoopOnly)
        return false;
    return multiSample->HasValidAdditionalStartOffset(n);
}

// --- StereoChannelSelectParameterDescriptor -------------------------------------------

class StereoChannelSelectParameterDescriptor::StorageConverter
    : public StringListTable<TavuProtocolMessage::SampleReference_ChannelSelect, int, 3>
{
  public:
    using StringListTable::StringListTable;
};

namespace
{
// Constant-initialised: the shared descriptor may be built during another file's static start.
constinit const StereoChannelSelectParameterDescriptor::StorageConverter sChannelSelectConverter{{
    {"Original", TavuProtocolMessage::SampleReference_ChannelSelect_CHANNEL_SELECT_ORIGINAL},
    {"Left", TavuProtocolMessage::SampleReference_ChannelSelect_CHANNEL_SELECT_LEFT},
    {"Right", TavuProtocolMessage::SampleReference_ChannelSelect_CHANNEL_SELECT_RIGHT},
}};
} // namespace

// Names and stored enumeration values come from the same table, so a list position and its stored
// number stay paired. The count 3 must follow the table if a row is added.
StereoChannelSelectParameterDescriptor::StereoChannelSelectParameterDescriptor()
    : FixedStringListParameterDescriptor("Channel Select", sChannelSelectConverter.GetNames(), 3,
                                         &sChannelSelectConverter, false)
{
}

QUORVANE_SHARED_INSTANCE(StereoChannelSelectParameterDescriptor, StereoChannelSelectParameterDescriptor,
                         Instance);

// --- UuidParameter --------------------------------------------------------------------

void UuidParameter::SetParameterValueInternal(const ParameterValue& value)
{
    StoreNativeValue(value.GetType() == ParameterValue::TypeUuid ? value.GetUuid() : Poco::UUID::null());
}

void UuidParameter::ResetParameter(const Poco::UUID& uuid)
{
    SetValue(ParameterValue(uuid), ChangeTypeInternal, false);
    // Starting at 0 with the full child count removes them all; the new value is already set by
    // then.
    DeleteChildObjects(0, GetNumChildObjects(), ChangeTypeInternal);
}

// --- Shared descriptors ---------------------------------------------------------------

QUORVANE_SHARED_INSTANCE(IntegerParameterDescriptor, MultiSampleSetDescriptors, VelocityFadeRange,
                         "MS Velocity Fade Range", 0, 126, false);
// The upper limit is twice that of the fade range: 2 * 126 = 254.
QUORVANE_SHARED_INSTANCE(IntegerParameterDescriptor, MultiSampleSetDescriptors, VelocityFadeStateRange,
                         "MS Velocity Fade State Range", 0, 254, false);
// The limits are in cents, so a zone can be detuned by up to one semitone either way.
QUORVANE_SHARED_INSTANCE(CentsParameterDescriptorTemplate<1>, MultiSampleSetDescriptors, VelocityZoneDetune,
                         "Velocity Zone Detune", -100.0f, 100.0f, false);
} // namespace Quorvane
