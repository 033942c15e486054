#pragma once

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "SubRate/Fx/MultitapDelay/MultitapDelayEffect.pb.h"

namespace Quorvane
{
enum MultitapDelayMode
{
    MultitapDelayModeNormal = 0,
    MultitapDelayModeCrossFeedback = 1,
    MultitapDelayModeCrossPan1 = 2,
    MultitapDelayModeCrossPan2 = 3,
};

// "Normal", "Cross Feedback", "Cross Pan1", "Cross Pan2", stored unchanged.
class MultitapDelayModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter
        : public TableMappingStorageConverter<TavuProtocolMessage::MultitapDelayEffect::Mode,
                                              MultitapDelayMode, 4, 0>
    {
      public:
        constexpr StorageConverter()
        {
            Set(MultitapDelayModeNormal, TavuProtocolMessage::MultitapDelayEffect::MODE_NORMAL);
            Set(MultitapDelayModeCrossFeedback,
                TavuProtocolMessage::MultitapDelayEffect::MODE_CROSS_FEEDBACK);
            Set(MultitapDelayModeCrossPan1, TavuProtocolMessage::MultitapDelayEffect::MODE_CROSS_PAN_1);
            Set(MultitapDelayModeCrossPan2, TavuProtocolMessage::MultitapDelayEffect::MODE_CROSS_PAN_2);
        }
    };

    explicit MultitapDelayModeParameterDescriptor(const char* name);

    static const char* const kNames[4];
    static const StorageConverter sStorageConverter;
};

// The multitap delay's shared descriptors, for its "Mode" and its two tap times.
class MultitapDelayParameterDescriptors
{
  public:
    MultitapDelayParameterDescriptors() = delete;

    static const SharedInstance<MultitapDelayModeParameterDescriptor> ModeInstance;
    // "Stereo/Cross Delay Time", 0..1.36 s: not the stereo/cross delay's own.
    static const SharedInstance<DelayTimeParameterDescriptor<10000>> DelayTimeInstance;
};
} // namespace Quorvane
