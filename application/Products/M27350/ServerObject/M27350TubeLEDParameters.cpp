/*
 * Sets the tube LED's starting colour through its RGB parameters, but saves and restores it as
 * hue, saturation and brightness, with the default colour standing in for a stored one that has no
 * brightness.
 */
#include "M27350TubeLEDParameters.h"

#include "Storage/MessageOrDefault.h"

namespace Quorvane::M27350
{
namespace
{
void TubeSetInternal(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace

// The same colour as kDefaultColor: hue 60 * (100 - 31) / (127 - 31) = 43, saturation (127 - 31) /
// 127 = 76 percent, value 127.
RootObject::TubeLEDParameters::TubeLEDParameters()
{
    // The HSV view follows from these.
    TubeSetInternal(GetR(), 127);
    TubeSetInternal(GetG(), 100);
    TubeSetInternal(GetB(), 31);
}

RootObject::TubeLEDParameters::~TubeLEDParameters() = default;

void RootObject::TubeLEDParameters::Store(TavuProtocolMessage::M27350::TubeLEDColor& message) const
{
    GetH().StoreParameter(message.mutable_hue());
    GetS().StoreParameter(message.mutable_saturation());
    GetV().StoreParameter(message.mutable_value());
}

void RootObject::TubeLEDParameters::Recall(const TavuProtocolMessage::M27350::TubeLEDColor& message)
{
    // A brightness that is not above 0 (missing, 0, or below the range)
    // would leave the tube dark.
    if (!message.has_value() || message.value().value() <= 0)
    {
        TubeSetInternal(GetH(), kDefaultColor.h);
        TubeSetInternal(GetS(), kDefaultColor.s);
        TubeSetInternal(GetV(), kDefaultColor.v);
        return;
    }
    // Hue or saturation may be missing and go through MessageOrDefault; the brightness was found
    // present above.
    GetH().RecallParameter(MessageOrDefault(message.has_hue(), message.hue()));
    GetS().RecallParameter(MessageOrDefault(message.has_saturation(), message.saturation()));
    GetV().RecallParameter(message.value());
}
} // namespace Quorvane::M27350
