#pragma once

#include "API/Client/Client.h"
#include "Object/ObjectID.h"
#include "Util/ListenerList.h"

#include <mutex>
#include <vector>

namespace Quorvane
{
// The objects for which the server's performance mixer reports feedback,
// as last published, handed to listeners on the client thread.
class RemotePerformanceMixerFeedback : public ServerMessageListener
{
  public:
    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void MixerFeedbackReceived(std::vector<ObjectID> feedbackObjectIds) = 0;
    };

    explicit RemotePerformanceMixerFeedback(Client* client);
    ~RemotePerformanceMixerFeedback() override;

    void ServerMessageReceived(const TavuProtocolMessage::ServerPublishMessage& message) override;

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }
    std::vector<ObjectID> GetFeedbackObjectIds() const;

  private:
    Client* mClient;
    ListenerList<Listener> mListeners;
    // Written on the client thread, read by any.
    mutable std::mutex mIdsMutex;
    std::vector<ObjectID> mFeedbackObjectIds;
};
} // namespace Quorvane
