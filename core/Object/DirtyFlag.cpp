/*
 * Walks a subtree depth first, parents before their children, to add or remove the flag as a
 * listener on each descendant. The walk covers the tree as it stands at the call, so children
 * added later are not observed until a new registration.
 */
#include "Object/DirtyFlag.h"

namespace Quorvane
{

namespace
{
template <typename Visit> void ForEachDescendant(Object* root, Visit visit)
{
    if (root == nullptr)
        return;
    const int n = root->GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* child = root->GetMutableChildObject(i);
        if (child == nullptr)
            continue;
        visit(*child);
        if (child->GetNumChildObjects() > 0)
            ForEachDescendant(child, visit);
    }
}
} // namespace

void DirtyFlag::RegisterAllParameters(Object* root)
{
    ForEachDescendant(root,
                      [this](Object& child)
                      {
                          // AddListener ignores a listener already listed, so a grown tree can
                          // simply be registered again.
                          child.AddListener(this);
                          dirty = true;
                      });
}

void DirtyFlag::DeregisterAllParameters(Object* root)
{
    ForEachDescendant(root,
                      [this](Object& child)
                      {
                          child.RemoveListener(this);
                          dirty = true;
                      });
}

} // namespace Quorvane
