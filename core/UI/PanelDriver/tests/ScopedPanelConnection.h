#pragma once

#include "API/Client/QDMClient.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::Testing
{
// The process-wide manager's object server port for one test. At its end
// the manager knows no port and the in-process client is closed, as in a
// fresh process, even when the test stopped early.
class ScopedPanelConnection
{
  public:
    static constexpr int kCloseBoundMs = 30000;

    ScopedPanelConnection(PanelEventManager& manager, int port) : mManager(manager)
    {
        manager.SetObjectServerPort(port);
    }
    ~ScopedPanelConnection()
    {
        QDMClient* client = QDMClient::GetInstance();
        if (client != nullptr && client->IsConnected())
        {
            client->Close();
            client->WaitForRunFinished(kCloseBoundMs);
            client->StopThread(kCloseBoundMs);
        }
        mManager.SetObjectServerPort(0);
    }
    ScopedPanelConnection(const ScopedPanelConnection&) = delete;
    ScopedPanelConnection& operator=(const ScopedPanelConnection&) = delete;

  private:
    PanelEventManager& mManager;
};
} // namespace Quorvane::Testing
