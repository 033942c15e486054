/*
 * Declares the feedback modes, their names and stored values, and the descriptors shared by the
 * reverse delay's parameters. The list links the internal number, the displayed text and the
 * protobuf value, and the descriptor type is built from that list.
 */
#pragma once

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/ReverseDelay/ReverseDelayEffect.pb.h"

namespace Quorvane
{
// DoProcessSubRate compares against FeedbackModeReverse and sends 1 for anything else, so a
// further mode would need its own block value there.
enum FeedbackMode
{
    FeedbackModeReverse = 0,
    FeedbackModeReverseForward = 1,
};

// Stored unchanged; another number reads "Reverse".
inline constexpr StringListTable<TavuProtocolMessage::ReverseDelayEffect::FeedbackMode, FeedbackMode, 2>
    kReverseDelayFeedbackModeList{{
        {FeedbackModeReverse, "Reverse", TavuProtocolMessage::ReverseDelayEffect::FEEDBACK_MODE_REVERSE},
        {FeedbackModeReverseForward, "Reverse/Forward",
         TavuProtocolMessage::ReverseDelayEffect::FEEDBACK_MODE_REV_FORWARD},
    }};
using FeedbackModeParameterDescriptor = StringListParameterDescriptor<kReverseDelayFeedbackModeList>;

// The reverse delay's shared descriptors: its three times, feedback mode and trigger threshold.
class ReverseDelayParameterDescriptors
{
  public:
    ReverseDelayParameterDescriptors() = delete;

    static const SharedInstance<FeedbackModeParameterDescriptor> FeedbackModeInstance;
    // One instance serves the reverse, left and right times, so a change of range reaches all
    // three.
    static const SharedInstance<DelayTimeParameterDescriptor<1000>> DelayTimeInstance;
    static const SharedInstance<ScaledValueParameterDescriptor<1>> SyncTriggerThresholdInstance;
};
} // namespace Quorvane
