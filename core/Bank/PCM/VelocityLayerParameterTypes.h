#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/SharedInstance.h"

#include <Poco/UUID.h>

#include <atomic>
#include <mutex>
#include <string>

namespace Quorvane
{
class MultiSampleBase;
class IntegerParameterDescriptor;
template <int N> class CentsParameterDescriptorTemplate;

// "1st", "2nd", "3rd", then "4th", "5th", ...
std::string MakeOrdinalNumberString(int n);

// Shared by every velocity layer of every multisample set: guards the
// layers' selections and start-cache uses and the start-offset validity
// test. Recursive, as a selection update calls back into those.
std::recursive_mutex& GetMultiSampleZoneMutex();

// Start offsets of a velocity layer. Values are start indices; which are
// valid, and how they are numbered for the user, follow the multisample
// the layer has selected.
class StartOffsetParameterDescriptor : public IntParameterDescriptor
{
  public:
    StartOffsetParameterDescriptor();

    // m or none; called under the zone mutex.
    void UpdateMultiSample(const MultiSampleBase* multiSample);
    const MultiSampleBase* GetMultiSample() const { return mMultiSample.load(std::memory_order_acquire); }
    int GetAdditionalCount() const { return mAdditionalCount.load(std::memory_order_relaxed); }
    bool IsLegatoValid() const { return mLegatoValid.load(std::memory_order_relaxed); }
    bool IsLoopOnlyValid() const { return mLoopOnlyValid.load(std::memory_order_relaxed); }

    ParameterType GetParameterType() const override { return TypeStringList; }
    int GetMaxValue() const override { return 8; }
    int GetMaxTextLength() const override { return 9; }
    ParameterValue ConvertValueToStorage(ParameterValue const& value) const override;
    ParameterValue ConvertValueFromStorage(ParameterValue const& stored) const override;
    std::string ConvertValueToText(ParameterValue const& value) const override;
    bool IsValidValue(ParameterValue const& value) const override;

  private:
    std::atomic<const MultiSampleBase*> mMultiSample{nullptr};
    std::atomic<int> mAdditionalCount{0};
    std::atomic<bool> mLegatoValid{false};
    std::atomic<bool> mLoopOnlyValid{false};
};

// "Channel Select": "Original", "Left", "Right", stored as
// SampleReference.ChannelSelect.
class StereoChannelSelectParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter;

    StereoChannelSelectParameterDescriptor();

    static SharedInstance<StereoChannelSelectParameterDescriptor> const Instance;
};

// A parameter whose value is a 16-byte UUID; the null UUID to start.
class UuidParameter : public ParameterBaseWithValue<Poco::UUID>
{
  public:
    using ParameterBaseWithValue<Poco::UUID>::ParameterBaseWithValue;

    bool IsValueEditable() const override { return true; }
    // A value of another kind than a UUID stores the null UUID.
    void SetParameterValueInternal(const ParameterValue& value) override;
    // Sets the value at once and drops the parameter's modulation routes.
    void ResetParameter(const Poco::UUID& uuid);
};

// The descriptors the velocity layers share for their fades and detune.
struct MultiSampleSetDescriptors
{
    static SharedInstance<IntegerParameterDescriptor> const VelocityFadeRange;
    static SharedInstance<IntegerParameterDescriptor> const VelocityFadeStateRange;
    static SharedInstance<CentsParameterDescriptorTemplate<1>> const VelocityZoneDetune;
};
} // namespace Quorvane
