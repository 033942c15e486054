#pragma once

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "SubRate/Fx/ReverseDelay/ReverseDelayEffect.pb.h"

namespace Quorvane
{
enum FeedbackMode
{
    FeedbackModeReverse = 0,
    FeedbackModeReverseForward = 1,
};

// "Reverse" and "Reverse/Forward", stored unchanged; another number reads "Reverse".
class FeedbackModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    class StorageConverter
        : public TableMappingStorageConverter<TavuProtocolMessage::ReverseDelayEffect::FeedbackMode,
                                              FeedbackMode, 2, 0>
    {
      public:
        constexpr StorageConverter()
        {
            Set(FeedbackModeReverse, TavuProtocolMessage::ReverseDelayEffect::FEEDBACK_MODE_REVERSE);
            Set(FeedbackModeReverseForward,
                TavuProtocolMessage::ReverseDelayEffect::FEEDBACK_MODE_REV_FORWARD);
        }
    };

    explicit FeedbackModeParameterDescriptor(const char* name);

    static const char* const kNames[2];
    static const StorageConverter sStorageConverter;
};

// The reverse delay's shared descriptors: its three times, feedback mode and trigger threshold.
class ReverseDelayParameterDescriptors
{
  public:
    ReverseDelayParameterDescriptors() = delete;

    static const SharedInstance<FeedbackModeParameterDescriptor> FeedbackModeInstance;
    static const SharedInstance<DelayTimeParameterDescriptor<1000>> DelayTimeInstance;
    static const SharedInstance<ScaledValueParameterDescriptor<1>> SyncTriggerThresholdInstance;
};
} // namespace Quorvane
