#include "Bank/ReleasedOffTheSlice.h"

#include "Engine/Engine.h"
#include "Engine/SubRateEngine.h"

namespace Quorvane
{
bool IsOnServedSubRateThread()
{
    SubRateEngine* subRate = SubRateEngine::GetCurrent();
    return subRate != nullptr && subRate->IsCurrentlyInTaskThread(subRate->GetSubRateTaskQueue()) &&
           Singleton<Engine, true>::GetInstanceWithoutCreating() != nullptr;
}

void HandOverToBackgroundThread(BackgroundDeletable& object)
{
    // Only the first object of an empty list wakes the thread: it empties
    // the list after every wait.
    if (BackgroundDeletion::Schedule(object))
        if (Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating())
            engine->GetBackgroundTaskQueue().Wakeup();
}
} // namespace Quorvane
