/*
 * Ties each mode value to its displayed name and its protobuf enumerator in one table, from which
 * the mode descriptor type is made. It also declares the shared descriptor instances that the
 * effect's parameter rows refer to.
 */
#pragma once

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/MultitapDelay/MultitapDelayEffect.pb.h"

namespace Quorvane
{
// The values also index the rows of kMultitapRouting, so renumbering them changes the routing.
// Value 2, for example, picks straight feedback at 0x40000000 with the output fully crossed.
enum MultitapDelayMode
{
    MultitapDelayModeNormal = 0,
    MultitapDelayModeCrossFeedback = 1,
    MultitapDelayModeCrossPan1 = 2,
    MultitapDelayModeCrossPan2 = 3,
};

// Stored unchanged.
inline constexpr StringListTable<TavuProtocolMessage::MultitapDelayEffect::Mode, MultitapDelayMode, 4>
    kMultitapDelayModeList{{
        {MultitapDelayModeNormal, "Normal", TavuProtocolMessage::MultitapDelayEffect::MODE_NORMAL},
        {MultitapDelayModeCrossFeedback, "Cross Feedback",
         TavuProtocolMessage::MultitapDelayEffect::MODE_CROSS_FEEDBACK},
        {MultitapDelayModeCrossPan1, "Cross Pan1",
         TavuProtocolMessage::MultitapDelayEffect::MODE_CROSS_PAN_1},
        {MultitapDelayModeCrossPan2, "Cross Pan2",
         TavuProtocolMessage::MultitapDelayEffect::MODE_CROSS_PAN_2},
    }};
using MultitapDelayModeParameterDescriptor = StringListParameterDescriptor<kMultitapDelayModeList>;

// The multitap delay's shared descriptors, for its "Mode" and its two tap times.
class MultitapDelayParameterDescriptors
{
  public:
    // The class just groups static instances, so it cannot be constructed.
    MultitapDelayParameterDescriptors() = delete;

    static const SharedInstance<MultitapDelayModeParameterDescriptor> ModeInstance;
    // "Stereo/Cross Delay Time", 0..1.36 s: not the stereo/cross delay's own.
    static const SharedInstance<DelayTimeParameterDescriptor<10000>> DelayTimeInstance;
};
} // namespace Quorvane
