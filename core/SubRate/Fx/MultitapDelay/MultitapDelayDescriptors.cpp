#include "SubRate/Fx/MultitapDelay/MultitapDelayDescriptors.h"

namespace Quorvane
{
const char* const MultitapDelayModeParameterDescriptor::kNames[4] = {"Normal", "Cross Feedback", "Cross Pan1",
                                                                     "Cross Pan2"};
constinit const MultitapDelayModeParameterDescriptor::StorageConverter
    MultitapDelayModeParameterDescriptor::sStorageConverter;

MultitapDelayModeParameterDescriptor::MultitapDelayModeParameterDescriptor(const char* name)
    : FixedStringListParameterDescriptor(name, kNames, 4, &sStorageConverter, false)
{
}

QUORVANE_SHARED_INSTANCE(MultitapDelayModeParameterDescriptor, MultitapDelayParameterDescriptors,
                         ModeInstance, "Multitap Delay Mode");
QUORVANE_SHARED_INSTANCE(DelayTimeParameterDescriptor<10000>, MultitapDelayParameterDescriptors,
                         DelayTimeInstance, "Stereo/Cross Delay Time", 0.0f, 1.36f);
} // namespace Quorvane
