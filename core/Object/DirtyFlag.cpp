#include "Object/DirtyFlag.h"

namespace Quorvane
{

void DirtyFlag::RegisterAllParameters(Object* root)
{
    if (root == nullptr)
        return;
    const int n = root->GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* child = root->GetMutableChildObject(i);
        if (child == nullptr)
            continue;
        child->AddListener(this);
        dirty = true;
        if (child->GetNumChildObjects() > 0)
            RegisterAllParameters(child);
    }
}

void DirtyFlag::DeregisterAllParameters(Object* root)
{
    if (root == nullptr)
        return;
    const int n = root->GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        Object* child = root->GetMutableChildObject(i);
        if (child == nullptr)
            continue;
        child->RemoveListener(this);
        dirty = true;
        if (child->GetNumChildObjects() > 0)
            DeregisterAllParameters(child);
    }
}

} // namespace Quorvane
