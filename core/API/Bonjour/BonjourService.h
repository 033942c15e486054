/*
 * Wraps DNS-SD so that a service can be published or resolved, with the outcome reported to a
 * delegate. A Service holds at most one Publisher and one Resolver by intrusive reference, and
 * each points back to it until the service stops. PublishWithOptions and ResolveWithTimeout return
 * without waiting for the reply, while WaitUntilResolved blocks for it. Host, port and TXT record
 * hold the resolved values once the delegate or WaitUntilResolved reports success.
 */
#pragma once

#include "Util/DeletedAtShutdown.h"
#include "Util/Thread.h"

#include <Poco/Event.h>
#include <Poco/Net/SocketAddress.h>
#include <boost/intrusive_ptr.hpp>
#include <dns_sd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Bonjour
{
// The DNS-SD library calls the wrapper makes; a test may put its own in
// their place.
struct DnsSdCalls
{
    // A successful call fills ref, and the reply comes later through callback, with context handed
    // back unchanged. The port is in network byte order, and an empty TXT record is passed as
    // length 0 with a null pointer.
    DNSServiceErrorType (*Register)(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                    const char* name, const char* type, const char* domain, const char* host,
                                    uint16_t port, uint16_t txtLength, const void* txtRecord,
                                    DNSServiceRegisterReply callback, void* context);
    DNSServiceErrorType (*Resolve)(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                   const char* name, const char* type, const char* domain,
                                   DNSServiceResolveReply callback, void* context);
    // A negative result means there is no socket to watch, and Activate then fails.
    int (*RefSockFD)(DNSServiceRef ref);
    DNSServiceErrorType (*ProcessResult)(DNSServiceRef ref);
    void (*RefDeallocate)(DNSServiceRef ref);
};
// Null puts the library's own back.
void SetDnsSdCalls(const DnsSdCalls* calls);
const DnsSdCalls& GetDnsSdCalls();

// One pending library request, whose socket the "Bonjour" thread watches
// and whose replies it processes. Deleted on that thread once unreferenced.
class ProcessResultHandler
{
  public:
    // The single thread that polls the active handlers. It is made on first use and not made again
    // after its destruction; from then on GetInstance returns null.
    class HandlerThread : public Quorvane::Thread, public Quorvane::DeletedAtShutdown
    {
      public:
        static HandlerThread* GetInstance();
        static HandlerThread* GetInstanceWithoutCreating();
        ~HandlerThread() override;

        void Activate(ProcessResultHandler* handler);
        void Deactivate(ProcessResultHandler* handler);
        void DeleteLater(ProcessResultHandler* handler);

      protected:
        void Run() override;

      private:
        HandlerThread();

        // Raw pointers, guarded by mMutex. Null marks a slot given up, which Run removes at the
        // end of its pass.
        std::vector<ProcessResultHandler*> mHandlers;
        std::mutex mMutex;
        // Set when a handler is added or withdrawn. A signal given while Run is busy is kept, so
        // its next wait returns at once.
        Poco::Event mWakeUp{Poco::Event::EVENT_AUTORESET};
    };

    virtual ~ProcessResultHandler() = default;

    // False, with "mDNS service is not available." on standard error, when
    // the request has no reference or no daemon answers.
    bool Activate();
    void Deactivate();

    DNSServiceRef mServiceRef = nullptr;
    int mSocket = -1;
    // Guarded by the thread's mutex; tells Run to delete the handler instead of looking at its
    // socket.
    bool mDeleteLater = false;
    // Starts at zero: the first intrusive_ptr made from the raw pointer takes it to one, and the
    // fall back to zero hands the handler over for deletion.
    int mReferenceCount = 0;
};

void intrusive_ptr_add_ref(ProcessResultHandler* handler);
void intrusive_ptr_release(ProcessResultHandler* handler);

// One service instance: published (registered) or resolved through DNS-SD.
class Service
{
  public:
    // Publish and resolve outcomes arrive on the "Bonjour" thread, while the WillPublish,
    // WillResolve and DidStop calls come on whichever thread calls the service. State touched by
    // both needs its own synchronisation.
    class Delegate
    {
      public:
        virtual ~Delegate() = default;
        virtual void NetServiceWillPublish(Service*) {}
        virtual void NetServiceDidNotPublish(Service*) {}
        virtual void NetServiceDidPublish(Service*) {}
        virtual void NetServiceWillResolve(Service*) {}
        virtual void NetServiceDidNotResolve(Service*) {}
        virtual void NetServiceDidResolveAddress(Service*) {}
        virtual void NetServiceDidUpdateTXTRecordData(Service*, const std::vector<unsigned char>&) {}
        virtual void NetServiceDidStop(Service*) {}

        // Stands in when no delegate is set, so mDelegate is never null and is called without a
        // check.
        static Delegate Null;
    };

    class Publisher : public ProcessResultHandler
    {
      public:
        explicit Publisher(Service* service) : mService(service) {}
        ~Publisher() override;
        static void DNSSD_API registerReply(DNSServiceRef ref, DNSServiceFlags flags,
                                            DNSServiceErrorType error, const char* name, const char* type,
                                            const char* domain, void* context);
        // Not owned. Null once the service has stopped, which makes a late reply return without
        // effect.
        Service* mService;
    };

    class Resolver : public ProcessResultHandler
    {
      public:
        explicit Resolver(Service* service) : mService(service) {}
        ~Resolver() override;
        static void DNSSD_API resolveReply(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                           DNSServiceErrorType error, const char* fullName,
                                           const char* hostTarget, uint16_t port, uint16_t txtLength,
                                           const unsigned char* txtRecord, void* context);
        Service* mService;
    };

    Service(const std::string& domain, const std::string& type, const std::string& name, uint16_t port);
    Service(const std::string& domain, const std::string& type, const std::string& name);
    virtual ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    void SetDelegate(Delegate* delegate) { mDelegate = delegate != nullptr ? delegate : &Delegate::Null; }
    void SetTXTRecordData(const unsigned char* data, unsigned length);
    void PublishWithOptions(unsigned flags);
    void ResolveWithTimeout(int timeout);
    // The timeout is in milliseconds. Starts a resolve if none is pending, and returns true at
    // once when one has already succeeded.
    bool WaitUntilResolved(int timeout);
    void Stop();
    void StartMonitoring() {}
    void StopMonitoring() {}

    const std::string& GetName() const { return mName; }
    const std::string& GetHost() const { return mHost; }
    uint16_t GetPort() const { return mPort; }
    bool IsResolved() const { return mResolved; }
    const std::vector<unsigned char>& GetTXTRecordData() const { return mTXTRecord; }

  private:
    void StartResolving();
    void StopHandlers();

    std::vector<Poco::Net::SocketAddress> mAddresses;
    std::string mDomain;
    std::string mHost;
    std::string mName;
    std::string mType;
    std::vector<unsigned char> mTXTRecord;
    Delegate* mDelegate = &Delegate::Null;
    // Kept in host byte order; converted when registering and when a resolve reply comes in.
    uint16_t mPort = 0;
    bool mResolved = false;
    Poco::Event mResolvedEvent{Poco::Event::EVENT_AUTORESET};
    boost::intrusive_ptr<Publisher> mPublisher;
    boost::intrusive_ptr<Resolver> mResolver;
};
} // namespace Bonjour
