#pragma once

namespace Quorvane
{
// Mix-in that enters an object into one process-wide registry, so that
// DeleteAllInstances at the very end of shutdown deletes whatever is left,
// newest first.
class DeletedAtShutdown
{
  public:
    DeletedAtShutdown();
    virtual ~DeletedAtShutdown();
    DeletedAtShutdown(const DeletedAtShutdown&) = delete;
    DeletedAtShutdown& operator=(const DeletedAtShutdown&) = delete;

    // Deletes every registered object, newest first (objects registered by a
    // destructor meanwhile included), then destroys the registry for good:
    // objects created afterwards are no longer registered.
    static void DeleteAllInstances();

    // Number of registered objects; 0 once the registry is gone.
    static int GetNumberOfInstances();
};
} // namespace Quorvane
