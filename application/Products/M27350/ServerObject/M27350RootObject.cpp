#include "M27350RootObject.h"

#include "M27350TubeLEDParameters.h"

namespace Quorvane::M27350
{
RootObject::RootObject() : ServerObject("M27350"), mLogoParams(std::make_unique<TubeLEDParameters>())
{
    AddChildObject(mLogoParams.get());
}

RootObject::~RootObject() = default;
} // namespace Quorvane::M27350
