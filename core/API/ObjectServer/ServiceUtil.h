#pragma once

#include "API/Message/QueryResult.pb.h"
#include "API/ObjectServer/Server.h"
#include "API/Service.h"
#include "Object/SubRateTasks.h"
#include "Util/Mutex.h"

#include <exception>
#include <optional>
#include <vector>

namespace TavuProtocolMessage
{
class ObjectPath;
}

namespace Quorvane
{
// How a service runs one request: on the worker that received it, or handed
// to the sub-rate thread with the worker waiting. Either way exactly one
// response is sent, and an exception the member lets out answers
// RESULT_GENERIC_FAILURE rather than ending the request unanswered.
class ServiceUtil
{
  public:
    template <class Service, class Request, class Response>
    using Member = void (Service::*)(const Request&, Response&);

    template <class Service, class Request, class Response>
    static void ExecuteInSubrateThread(Service* service, Member<Service, Request, Response> member,
                                       const Request& request, rpcz::reply<Response>& reply)
    {
        ExecuteTaskInSubrateThread([&](Response& response) { (service->*member)(request, response); }, reply);
    }

    // The same for a task (Response&) that takes along what the worker made
    // for it.
    template <class Response, class Task>
    static void ExecuteTaskInSubrateThread(Task task, rpcz::reply<Response>& reply)
    {
        ExecuteTaskInSubrateThread(
            task, reply, [](Response&) {}, [](Response&) {});
    }

    // The same, with the response readied on the worker first (the fields
    // and the room the task fills in), so that the slice only writes into
    // it, and settled there after (what the slice left unused let go).
    template <class Response, class Task, class Ready, class Settle>
    static void ExecuteTaskInSubrateThread(Task task, rpcz::reply<Response>& reply, Ready ready,
                                           Settle settle)
    {
        Response response;
        try
        {
            ready(response);
            ChangeRequestGate gate(ChangeRequestGate::Mode::Shared);
            // A refused task did not run (the queue shut down, or the DSP
            // ended): that is no success.
            if (!SubRateTasks::PushTaskAndWait(
                    [&]
                    {
                        const SubRateNotificationQueue::DrainedByWaiter drained;
                        task(response);
                    }))
                response.set_result(TavuProtocolMessage::RESULT_GENERIC_FAILURE);
        }
        catch (...)
        {
            response.set_result(TavuProtocolMessage::RESULT_GENERIC_FAILURE);
        }
        settle(response);
        // The task's notifications leave before its reply, sent from here:
        // the task woke nobody for them.
        if (Server* server = Server::sServerInstance.load(std::memory_order_acquire))
            server->FlushNotifications();
        reply.send(response);
    }

    // Held by a worker for a whole request that changes the tree and its
    // undo history. Requests done in the slice share it, so the slice still
    // takes one from each worker in a tick; a type change done on the worker
    // itself holds it alone, so that the two never record at once. A waiting
    // type change goes before new sharers. The sub-rate thread never takes
    // it. A request started on a thread that already holds it goes on under
    // that hold.
    class ChangeRequestGate
    {
      public:
        enum class Mode
        {
            Shared,
            Alone
        };
        explicit ChangeRequestGate(Mode mode);
        ~ChangeRequestGate();
        ChangeRequestGate(const ChangeRequestGate&) = delete;
        ChangeRequestGate& operator=(const ChangeRequestGate&) = delete;

      private:
        bool mLocked = false;
    };

    // With flushNotifications, the notifications of the sub-rate tasks it
    // waited for leave before its reply.
    template <class Service, class Request, class Response>
    static void ExecuteInCurrentThread(Service* service, Member<Service, Request, Response> member,
                                       const Request& request, rpcz::reply<Response>& reply,
                                       bool flushNotifications = false)
    {
        Response response;
        try
        {
            (service->*member)(request, response);
        }
        catch (...)
        {
            response.set_result(TavuProtocolMessage::RESULT_GENERIC_FAILURE);
        }
        if (flushNotifications)
            if (Server* server = Server::sServerInstance.load(std::memory_order_acquire))
                server->FlushNotifications();
        reply.send(response);
    }

    // The live object an identifier names, marked published, with a reference
    // taken while the registry still held it; null when none.
    static boost::intrusive_ptr<Object> FindLiveObject(int64_t id);
    // An identifier, a path from the server's root (an alias followed), or
    // nothing; the object found is marked published.
    static boost::intrusive_ptr<Object> ResolveObjectPath(Server& server,
                                                          const TavuProtocolMessage::ObjectPath& path);

    // An object resolved for describing, held in the registry for the
    // hold's life so that no server object is destroyed while it is
    // described. Nothing done under that hold takes the child lists (a
    // thread that holds them may wait for the registry: a change notified
    // under a child list is published, and publishing looks objects up) or
    // looks up, creates or destroys a server object. So what the child
    // lists say is copied first, in the order every thread keeps (child
    // lists, then the registry) and for a few pointer moves only: no
    // thread, the sub-rate thread least, waits behind a request. An alias's
    // children and database fields are those of the object it stands for,
    // which counts only while the registry holds it.
    class DescribedObject
    {
      public:
        DescribedObject(Server& server, const TavuProtocolMessage::ObjectPath& path);
        ~DescribedObject();
        DescribedObject(const DescribedObject&) = delete;
        DescribedObject& operator=(const DescribedObject&) = delete;
        Object* Get() const { return mObject; }
        // What an alias stands for, the object itself otherwise; null for
        // an alias whose target is gone.
        const Object* GetStandIn() const { return mStandIn; }
        // The children's identifiers in index order, read under the child
        // lists while the object was registered.
        const std::vector<int64_t>& GetChildIds() const { return mChildIds; }
        bool CanCreateChild() const { return mCanCreateChild; }

      private:
        std::vector<int64_t> mChildIds;
        bool mCanCreateChild = false;
        bool mHoldsRegistry = false;
        Object* mObject = nullptr;
        const Object* mStandIn = nullptr;
    };
};
} // namespace Quorvane
