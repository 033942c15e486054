#pragma once

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"

namespace Quorvane
{
// The tape echo's shared descriptors: "LFO Frequency" and "Tap1 Delay Time".
class TapeEchoParameterDescriptors
{
  public:
    TapeEchoParameterDescriptors() = delete;

    static const SharedInstance<LinearLfoFrequencyParameterDescriptor> FrequencyInstance;
    static const SharedInstance<DelayTimeParameterDescriptor<10000>> DelayTimeInstance;
};
} // namespace Quorvane
