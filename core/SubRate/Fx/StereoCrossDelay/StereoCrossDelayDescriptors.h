#pragma once

#include <string>

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/StereoCrossDelay/StereoCrossDelayEffect.pb.h"

namespace Quorvane
{
enum StereoCrossDelayMode
{
    StereoCrossDelayModeStereo = 0,
    StereoCrossDelayModeCross = 1,
};

inline constexpr StringListTable<TavuProtocolMessage::StereoCrossDelayEffect::Mode, StereoCrossDelayMode, 2>
    kStereoCrossDelayModeList{{
        {StereoCrossDelayModeStereo, "Stereo", TavuProtocolMessage::StereoCrossDelayEffect::MODE_STEREO},
        {StereoCrossDelayModeCross, "Cross", TavuProtocolMessage::StereoCrossDelayEffect::MODE_CROSS},
    }};
using StereoCrossDelayModeParameterDescriptor = StringListParameterDescriptor<kStereoCrossDelayModeList>;

// A tempo adjustment in hundredths, shown as a signed two-decimal number in "%".
class AdjustParameterDescriptor : public ScaledValueParameterDescriptor<100>
{
  public:
    AdjustParameterDescriptor(const char* name, float min, float max)
        : ScaledValueParameterDescriptor<100>(name, min, max, nullptr, true)
    {
    }
    std::string GetUnitText() const override { return "%"; }
};

// The stereo/cross delay's shared descriptors: its mode and each channel's
// "Delay Time" and "Adjust".
class StereoCrossDelayParameterDescriptors
{
  public:
    StereoCrossDelayParameterDescriptors() = delete;

    static const SharedInstance<StereoCrossDelayModeParameterDescriptor> ModeInstance;
    // "Stereo/Cross Delay Time", 0..2.73 s: not the multitap delay's own.
    static const SharedInstance<DelayTimeParameterDescriptor<10000>> DelayTimeInstance;
    static const SharedInstance<AdjustParameterDescriptor> AdjustInstance;
};
} // namespace Quorvane
