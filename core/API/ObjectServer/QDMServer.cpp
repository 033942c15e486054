/*
 * Builds the program's object tree under one server root, then registers that root as the current
 * server and as the directory for path lookups; destruction stops serving before it withdraws both
 * registrations.
 */
#include "API/ObjectServer/QDMServer.h"

#include "Engine/Engine.h"
#include "Engine/Meters.h"
#include "Object/ObjectDirectory.h"
#include "Object/ProgressItem.h"

namespace Quorvane
{
QDMServer::QDMServer() : Server(QDMConstants::BonjourServiceType)
{
    Engine::GetInstance();
    if (SystemMeters* meters = SystemMeters::GetInstance())
        AddChildObject(meters);
    if (ProgressManager* progress = ProgressManager::GetInstance())
        AddChildObject(progress);
    AddChildObject(&mCurrentPerformance);
    if (Engine* engine = Engine::GetInstance())
        if (Object* lists = engine->GetSoundLists())
            AddChildObject(lists);
    sServerInstance.store(this, std::memory_order_release);
    // Undo actions find their objects again by path from here.
    ObjectDirectory::SetEngineDirectory(this);
}

QDMServer::~QDMServer()
{
    Stop();
    if (ObjectDirectory::GetEngineDirectory() == this)
        ObjectDirectory::SetEngineDirectory(nullptr);
    // The exchange needs a modifiable expected value, and clears the registration only if it still
    // names this server.
    Server* self = this;
    sServerInstance.compare_exchange_strong(self, nullptr);
}
} // namespace Quorvane
