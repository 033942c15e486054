#pragma once

#include "M27350RootObject.h"
#include "ProductBase/SectionElements/LogoLEDParametersBase.h"
#include "ServerObject/M27350Product.pb.h"
#include "Storage/StorableServerObject.h"

namespace Quorvane::M27350
{
// "Logo Params": the tube LED's colour, stored as its HSV view.
class RootObject::TubeLEDParameters
    : public StorableServerObject<TavuProtocolMessage::M27350::TubeLEDColor,
                                  ProductSectionElements::LogoLEDParametersBase, false>
{
  public:
    static constexpr LogoLEDParametersBase::Hsv kDefaultColor{43, 76, 127};

    TubeLEDParameters();
    ~TubeLEDParameters() override;

    void Store(TavuProtocolMessage::M27350::TubeLEDColor& message) const override;
    // A colour stored without brightness is no colour: the default is set.
    void Recall(const TavuProtocolMessage::M27350::TubeLEDColor& message) override;
};
} // namespace Quorvane::M27350
