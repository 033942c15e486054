#pragma once

#include "API/Message/QueryResult.pb.h"
#include "API/ObjectServer/Server.h"
#include "API/Service.h"
#include "Object/SubRateTasks.h"

#include <exception>
#include <optional>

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
        Response response;
        try
        {
            // A refused task did not run (the queue shut down, or the DSP
            // ended): that is no success.
            if (!SubRateTasks::PushTaskAndWait([&] { (service->*member)(request, response); }))
                response.set_result(TavuProtocolMessage::RESULT_GENERIC_FAILURE);
        }
        catch (...)
        {
            response.set_result(TavuProtocolMessage::RESULT_GENERIC_FAILURE);
        }
        // The task's notifications leave before its reply.
        if (Server* server = Server::sServerInstance.load(std::memory_order_acquire))
            server->FlushNotifications();
        reply.send(response);
    }

    template <class Service, class Request, class Response>
    static void ExecuteInCurrentThread(Service* service, Member<Service, Request, Response> member,
                                       const Request& request, rpcz::reply<Response>& reply)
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
        reply.send(response);
    }

    // The live object an identifier names, marked published, with a reference
    // taken while the registry still held it; null when none.
    static boost::intrusive_ptr<Object> FindLiveObject(int64_t id);
    // An identifier, a path from the server's root (an alias followed), or
    // nothing; the object found is marked published.
    static boost::intrusive_ptr<Object> ResolveObjectPath(Server& server,
                                                          const TavuProtocolMessage::ObjectPath& path);

    // An object resolved for describing, held for the hold's life: the
    // child lists, then the registry, the order every thread keeps (a change
    // notified under a child list is published, and publishing looks objects
    // up). Only an object the registry still holds is answered, so it cannot
    // be destroyed while it is described; nothing done under the hold may
    // create, destroy or look up a server object.
    class DescribedObject
    {
      public:
        DescribedObject(Server& server, const TavuProtocolMessage::ObjectPath& path);
        DescribedObject(const DescribedObject&) = delete;
        DescribedObject& operator=(const DescribedObject&) = delete;
        Object* Get() const { return mObject; }

      private:
        MutexLock<RecursiveMutex> mChildLists;
        std::optional<MutexLock<Mutex>> mRegistry;
        Object* mObject = nullptr;
    };
};
} // namespace Quorvane
