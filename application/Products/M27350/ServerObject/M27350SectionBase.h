#pragma once

#include "Object/ServerObject.h"

namespace Quorvane::M27350
{
class RootObject;

// The product's sections: server objects that know the root object.
class SectionBase : public ServerObject
{
  public:
    SectionBase(const char* name, RootObject* root) : ServerObject(name), mRoot(root) {}
    RootObject* GetRootObject() const { return mRoot; }

  private:
    RootObject* mRoot;
};
} // namespace Quorvane::M27350
