#pragma once

#include <atomic>

#include "Object/Object.h"

namespace Quorvane
{

// Raised whenever a value changes or a child goes anywhere in the observed
// subtree; its owner reads and clears it.
class DirtyFlag : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* /*object*/) override { dirty = true; }
    void ChildRemoved(Object* /*object*/, int /*index*/, int /*count*/) override { dirty = true; }

    // Observes every descendant of root (not root itself).
    void RegisterAllParameters(Object* root);
    void DeregisterAllParameters(Object* root);

    std::atomic<bool> dirty{false};
};

} // namespace Quorvane
