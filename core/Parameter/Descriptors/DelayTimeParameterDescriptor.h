#pragma once

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"

namespace Quorvane
{

// Effect delay times; N is the integer steps per second.
template <int N> class DelayTimeParameterDescriptor;

// Delay times in milliseconds, modulatable, shown and read as "400 msec" or
// "1.5 sec", stored as float seconds.
template <> class DelayTimeParameterDescriptor<1000> : public LinearTimeParameterDescriptor<1000>
{
  public:
    DelayTimeParameterDescriptor(const char* name, float minSeconds, float maxSeconds)
        : LinearTimeParameterDescriptor<1000>(name, minSeconds, maxSeconds, nullptr, true)
    {
    }
};

} // namespace Quorvane
