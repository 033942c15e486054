#pragma once

#include <memory>

#include "Object/ServerObject.h"

namespace Quorvane::M27350
{
// The product root object "M27350". So far it holds the logo colour; the
// sections, controllers and the stored product join it with their classes.
class RootObject : public ServerObject
{
  public:
    class TubeLEDParameters;

    RootObject();
    ~RootObject() override;

    TubeLEDParameters& GetLogoParams() { return *mLogoParams; }

  private:
    std::unique_ptr<TubeLEDParameters> mLogoParams;
};
} // namespace Quorvane::M27350
