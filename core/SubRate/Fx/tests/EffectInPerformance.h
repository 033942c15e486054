/*
 * Sets up a three-level object tree for a test, root object, performance and effect, and takes it
 * down in the opposite order. The constructor registers the algorithms before it asks the manager
 * for the type's registry index and creates the effect from that. A test then changes a parameter
 * it gets from Child() and works with the manager that Undo() returns.
 */
#pragma once

// One effect of a registered type, named, in a real performance below a root
// directory: a client's user change goes through the performance's undo
// manager, which finds the parameters by path.
#include "Bank/Performance.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Object/ObjectDirectory.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"

#include <memory>

namespace Quorvane::EffectTest
{
class EffectInPerformance
{
  public:
    EffectInPerformance(EffectAlgorithmType type, const char* name)
    {
        EffectAlgorithmRegistration::RegisterAll();
        performance = std::make_unique<Performance>();
        ObjectDirectory::SetEngineDirectory(&directory);
        rootObject.AddChildObject(performance.get());
        const int index = EffectAlgorithmManager::GetInstance().GetRegistryIndex(type);
        effect.reset(EffectAlgorithmManager::GetInstance().CreateEffect(
            index, EffectSlotConfiguration{performance.get(), nullptr, nullptr, nullptr}));
        effect->SetNameInternal(name);
        performance->AddChildObject(effect.get());
    }
    ~EffectInPerformance()
    {
        // The tree gets raw pointers while the unique_ptrs here own the objects, so each child
        // leaves its parent before its owner is reset.
        performance->RemoveChildObject(performance->GetIndexOfChildObject(effect.get()), 1, false);
        effect.reset();
        rootObject.RemoveChildObject(0, 1, false);
        ObjectDirectory::SetEngineDirectory(nullptr);
        performance.reset();
    }

    IntParameter& Child(const char* name)
    {
        return *dynamic_cast<IntParameter*>(effect->GetMutableChildObject(name));
    }
    UndoManager& Undo() { return performance->GetPerformanceUndoManager(); }

    // Declared ahead of the performance, so both exist before the constructor body creates it and
    // are destroyed after it.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> dsp = std::make_unique<DspSharedMemHostInterface>();
    std::unique_ptr<Performance> performance;
    ServerObject rootObject{""};
    RootObjectDirectory directory{&rootObject};
    std::unique_ptr<EffectBase> effect;
};
} // namespace Quorvane::EffectTest
