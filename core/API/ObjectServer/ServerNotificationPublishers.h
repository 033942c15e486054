#pragma once

#include "API/ObjectServer/SubRateNotificationQueue.h"
#include "Object/Object.h"
#include "Parameter/ParameterDescriptor.h"

#include <atomic>
#include <vector>

namespace TavuProtocolMessage
{
class ServerPublishMessage;
}

namespace Quorvane
{
class Server;

// Lets a publisher be switched off while another thread may just be calling
// it: a callback enters, finds no server and leaves; switching off waits for
// the callbacks that did find one. The publishers live as long as the
// process, since the object model reads the global listener without a lock.
class PublisherGate
{
  public:
    class Entry
    {
      public:
        explicit Entry(PublisherGate& gate);
        ~Entry() { mGate.mInFlight.fetch_sub(1, std::memory_order_seq_cst); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        Server* GetServer() const { return mServer; }

      private:
        PublisherGate& mGate;
        Server* mServer;
    };

    void Open(Server* server) { mServer.store(server, std::memory_order_seq_cst); }
    // Returns once no callback uses the server any more.
    void Close();

  private:
    std::atomic<Server*> mServer{nullptr};
    std::atomic<int> mInFlight{0};
};

// Turns the changes of published objects into notifications. Changes made
// on the sub-rate thread are queued with what they carry and sent by the
// publishing side; all others are sent on the thread that made them.
class ServerObjectNotificationPublisher : public Object::Listener
{
  public:
    static ServerObjectNotificationPublisher& GetInstance();

    // Installs it as the object tree's global listener for the server.
    void Activate(Server& server);
    // Uninstalls it; nothing is published once it returns.
    void Deactivate();

    // The message of one record; false when there is nothing to send (an
    // object that is gone, except for its deletion). The object is the
    // record's, or null when it died; ids come from the queue or, without
    // them, from the object; order is a rearrangement's when known.
    static bool BuildMessage(const SubRateNotificationQueue::Record& record, Object* object,
                             const SubRateNotificationQueue* queue, const std::vector<int>* order,
                             TavuProtocolMessage::ServerPublishMessage& message);

    bool DefersSubRateNotificationsItself() const override { return true; }
    // Clients hear of a value once it has changed.
    void ObjectValueAboutToChange(Object* /*object*/) final {}
    void ObjectDeleted(Object* object) override;
    void ObjectEnablementChanged(Object* object) override;
    void ObjectRenamed(Object* object) override;
    void ObjectValueChanged(Object* object) override;
    void ObjectValueDescriptorReassigned(Object* object) override;
    void ObjectInfoChanged(Object* object) override;
    void ObjectDatabaseIdChanged(Object* object) override;
    void ChildChanged(Object* object, int index, Object* oldChild) override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;
    void ChildRearranged(Object* object, const std::vector<int>& newPositions) override;

  private:
    ServerObjectNotificationPublisher() : Object::Listener(AboutToChange::PassesOver) {}
    void Raise(Object* object, SubRateNotificationQueue::Record& record,
               const std::vector<int>* order = nullptr);

    PublisherGate mGate;
};

// Announces changes of descriptors that clients asked for, and forgets the
// identifiers of descriptors that are destroyed.
class ServerParameterDescriptorNotificationPublisher : public ParameterDescriptor::Listener
{
  public:
    static ServerParameterDescriptorNotificationPublisher& GetInstance();

    // Installed for good once: it keeps the handed-out identifiers valid.
    void Install();
    void Activate(Server& server);
    void Deactivate();

    void ParameterDescriptorChanged(const ParameterDescriptor* descriptor) override;
    void ParameterDescriptorDeleted(const ParameterDescriptor* descriptor) override;

  private:
    ServerParameterDescriptorNotificationPublisher() = default;

    PublisherGate mGate;
};
} // namespace Quorvane
