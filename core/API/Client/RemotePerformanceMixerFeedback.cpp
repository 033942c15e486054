/*
 * Listens for server broadcasts, keeps the object ids from the latest mixer feedback message and
 * passes them on to its own listeners.
 */
#include "API/Client/RemotePerformanceMixerFeedback.h"

#include "API/Message/ServerMessages.pb.h"

namespace Quorvane
{
RemotePerformanceMixerFeedback::RemotePerformanceMixerFeedback(Client* client) : mClient(client)
{
    mClient->AddServerMessageListener(ObjectID::ServerBroadcast, this);
}

RemotePerformanceMixerFeedback::~RemotePerformanceMixerFeedback()
{
    mClient->RemoveServerMessageListener(ObjectID::ServerBroadcast, this);
    // Waits for a delivery already under way, which could otherwise still use the id list or the
    // listeners.
    mClient->WaitForDeliveryToEnd(this);
}

void RemotePerformanceMixerFeedback::ServerMessageReceived(
    const TavuProtocolMessage::ServerPublishMessage& message)
{
    if (!message.has_performance_mixer_feedback())
        return;
    std::vector<ObjectID> ids;
    for (std::int64_t id : message.performance_mixer_feedback().feedback_object_id())
        ids.emplace_back(id);
    {
        std::lock_guard<std::mutex> lock(mIdsMutex);
        mFeedbackObjectIds = ids;
    }
    // Runs after the lock is released and passes the local copy, so a listener may call
    // GetFeedbackObjectIds without deadlock.
    mListeners.Notify([&ids](Listener* listener) { listener->MixerFeedbackReceived(ids); });
}

std::vector<ObjectID> RemotePerformanceMixerFeedback::GetFeedbackObjectIds() const
{
    std::lock_guard<std::mutex> lock(mIdsMutex);
    return mFeedbackObjectIds;
}
} // namespace Quorvane
