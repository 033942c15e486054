/*
 * Registers and resolves services through DNS-SD and delivers the replies from one background
 * thread. A Service makes a request and hands its Publisher or Resolver to the HandlerThread,
 * which polls the handlers' sockets and processes what has arrived; that runs registerReply or
 * resolveReply, and so the delegate, on that thread. Stopping cuts the handler's link to the
 * service and drops the reference, after which the thread deletes the handler and its destructor
 * releases the library's reference. The handler list and the delete marks are shared under one
 * mutex.
 */
#include "API/Bonjour/BonjourService.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace Bonjour
{
namespace
{
const DnsSdCalls kLibraryCalls{&DNSServiceRegister, &DNSServiceResolve, &DNSServiceRefSockFD,
                               &DNSServiceProcessResult, &DNSServiceRefDeallocate};
// Just the pointer is kept, so a table must outlive its use. It is loaded afresh for each call, so
// requests made through one table are released through whichever is current by then.
std::atomic<const DnsSdCalls*> gCalls{&kLibraryCalls};

std::mutex gHandlerThreadMutex;
std::atomic<ProcessResultHandler::HandlerThread*> gHandlerThread{nullptr};
// Stays true after the thread object is destroyed, so GetInstance then returns null instead of
// starting a second thread.
bool gHandlerThreadCreated = false;

void Deallocate(DNSServiceRef& ref)
{
    if (ref != nullptr)
        GetDnsSdCalls().RefDeallocate(ref);
    ref = nullptr;
}
} // namespace

void SetDnsSdCalls(const DnsSdCalls* calls)
{
    gCalls.store(calls != nullptr ? calls : &kLibraryCalls, std::memory_order_release);
}

const DnsSdCalls& GetDnsSdCalls()
{
    return *gCalls.load(std::memory_order_acquire);
}

Service::Delegate Service::Delegate::Null;

// --- handlers ------------------------------------------------------------------

bool ProcessResultHandler::Activate()
{
    mSocket = mServiceRef != nullptr ? GetDnsSdCalls().RefSockFD(mServiceRef) : -1;
    if (mSocket < 0)
    {
        std::fputs("mDNS service is not available.\n", stderr);
        return false;
    }
    HandlerThread::GetInstance()->Activate(this);
    return true;
}

void ProcessResultHandler::Deactivate()
{
    if (mSocket < 0)
        return;
    if (HandlerThread* thread = HandlerThread::GetInstanceWithoutCreating())
        thread->Deactivate(this);
    mSocket = -1;
}

void intrusive_ptr_add_ref(ProcessResultHandler* handler)
{
    ++handler->mReferenceCount;
}

void intrusive_ptr_release(ProcessResultHandler* handler)
{
    if (--handler->mReferenceCount != 0)
        return;
    // This may start the thread just to delete one handler, as after a failed first request. Once
    // the thread object is gone the result is null and the caller deletes directly.
    if (ProcessResultHandler::HandlerThread* thread = ProcessResultHandler::HandlerThread::GetInstance())
        thread->DeleteLater(handler);
    else
        delete handler;
}

ProcessResultHandler::HandlerThread::HandlerThread() : Thread("Bonjour") {}

ProcessResultHandler::HandlerThread* ProcessResultHandler::HandlerThread::GetInstance()
{
    if (HandlerThread* thread = gHandlerThread.load(std::memory_order_acquire))
        return thread;
    std::lock_guard<std::mutex> lock(gHandlerThreadMutex);
    // Checked again under the lock, because another caller may have created the thread since the
    // first load.
    if (gHandlerThreadCreated)
        return gHandlerThread.load(std::memory_order_acquire);
    gHandlerThreadCreated = true;
    auto* thread = new HandlerThread;
    gHandlerThread.store(thread, std::memory_order_release);
    thread->StartThread(5, Quorvane::SchedulingPolicy::OTHER);
    return thread;
}

ProcessResultHandler::HandlerThread* ProcessResultHandler::HandlerThread::GetInstanceWithoutCreating()
{
    return gHandlerThread.load(std::memory_order_acquire);
}

ProcessResultHandler::HandlerThread::~HandlerThread()
{
    // Cleared first, so that handlers released from here on are deleted by their caller. The
    // wake-up cuts short a wait already under way in Run.
    gHandlerThread.store(nullptr, std::memory_order_release);
    mWakeUp.set();
    StopThread(5000);
}

void ProcessResultHandler::HandlerThread::Activate(ProcessResultHandler* handler)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end())
            mHandlers.push_back(handler);
        handler->mDeleteLater = false;
    }
    mWakeUp.set();
}

void ProcessResultHandler::HandlerThread::Deactivate(ProcessResultHandler* handler)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The slot is emptied rather than erased, since Run may be partway through the list with
        // the lock released and relies on its index.
        std::replace(mHandlers.begin(), mHandlers.end(), handler,
                     static_cast<ProcessResultHandler*>(nullptr));
    }
    mWakeUp.set();
}

void ProcessResultHandler::HandlerThread::DeleteLater(ProcessResultHandler* handler)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Without a running thread no pass of Run would come to a marked handler, so it is deleted
        // on the calling thread instead.
        if (IsThreadRunning() && !IsStopRequested())
        {
            handler->mDeleteLater = true;
            // A handler whose Activate failed was not listed, so it is added here for Run to find.
            if (std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end())
                mHandlers.push_back(handler);
            mWakeUp.set();
            return;
        }
    }
    delete handler;
}

void ProcessResultHandler::HandlerThread::Run()
{
    while (!IsStopRequested())
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // A pass covers the handlers listed when it began. Other threads append or empty slots but
        // do not erase, so index i stays valid while the lock is released. A handler added
        // meanwhile has set mWakeUp, so the next pass follows without a full wait.
        const std::size_t count = mHandlers.size();
        for (std::size_t i = 0; i < count && i < mHandlers.size(); ++i)
        {
            ProcessResultHandler* handler = mHandlers[i];
            if (handler == nullptr)
                continue;
            if (handler->mDeleteLater)
            {
                // Emptied before the lock is released, so that no other thread finds the pointer
                // while the object is being destroyed.
                mHandlers[i] = nullptr;
                lock.unlock();
                delete handler;
                lock.lock();
                continue;
            }
            int waiting = 0;
            if (handler->mSocket >= 0 && ::ioctl(handler->mSocket, FIONREAD, &waiting) == 0 && waiting != 0)
            {
                DNSServiceRef ref = handler->mServiceRef;
                // The reply runs the delegate, which may stop or start requests and so take
                // mMutex; holding it here would deadlock. Unless the thread is stopping, a release
                // during the reply just marks the handler, and the deletion waits for a later
                // pass.
                lock.unlock();
                GetDnsSdCalls().ProcessResult(ref);
                lock.lock();
            }
        }
        mHandlers.erase(std::remove(mHandlers.begin(), mHandlers.end(), nullptr), mHandlers.end());
        lock.unlock();
        // Data on a socket does not set mWakeUp, so a reply that arrives during this wait is
        // noticed up to about a second late.
        mWakeUp.tryWait(1000);
    }
}

// --- the service ------------------------------------------------------------------

Service::Publisher::~Publisher()
{
    Deallocate(mServiceRef);
}

Service::Resolver::~Resolver()
{
    Deallocate(mServiceRef);
}

void DNSSD_API Service::Publisher::registerReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error,
                                                 const char*, const char*, const char*, void* context)
{
    auto* publisher = static_cast<Publisher*>(context);
    Service* service = publisher->mService;
    if (service == nullptr)
        return;
    if (error == kDNSServiceErr_NoError)
        service->mDelegate->NetServiceDidPublish(service);
    else
        service->mDelegate->NetServiceDidNotPublish(service);
}

void DNSSD_API Service::Resolver::resolveReply(DNSServiceRef, DNSServiceFlags, uint32_t,
                                               DNSServiceErrorType error, const char*, const char* hostTarget,
                                               uint16_t port, uint16_t txtLength,
                                               const unsigned char* txtRecord, void* context)
{
    auto* resolver = static_cast<Resolver*>(context);
    Service* service = resolver->mService;
    if (service == nullptr)
        return;
    if (error != kDNSServiceErr_NoError)
    {
        service->mDelegate->NetServiceDidNotResolve(service);
        std::printf("DNSServiceResolve Error #%d\n", static_cast<int>(error));
        return;
    }
    service->mHost = hostTarget != nullptr ? hostTarget : "";
    service->mPort = ntohs(port);
    // A null record gives an empty range, whatever length came with it.
    service->mTXTRecord.assign(txtRecord, txtRecord + (txtRecord != nullptr ? txtLength : 0));
    service->mResolved = true;
    // Set after the results are stored, so a woken WaitUntilResolved finds the flag, host, port
    // and TXT record in place.
    service->mResolvedEvent.set();
    service->mDelegate->NetServiceDidResolveAddress(service);
}

Service::Service(const std::string& domain, const std::string& type, const std::string& name, uint16_t port)
    : mDomain(domain), mName(name), mType(type), mPort(port)
{
}

Service::Service(const std::string& domain, const std::string& type, const std::string& name)
    : Service(domain, type, name, 0)
{
}

Service::~Service()
{
    StopHandlers();
    // Sent even if nothing was requested or Stop has already sent it, so a delegate must outlive
    // the service or be replaced first.
    mDelegate->NetServiceDidStop(this);
}

void Service::SetTXTRecordData(const unsigned char* data, unsigned length)
{
    mTXTRecord.assign(data, data + (data != nullptr ? length : 0));
}

void Service::PublishWithOptions(unsigned flags)
{
    // Later calls do nothing until Stop clears mPublisher, even if the first registration failed.
    if (mPublisher)
        return;
    auto* publisher = new Publisher(this);
    mDelegate->NetServiceWillPublish(this);
    const DNSServiceErrorType error = GetDnsSdCalls().Register(
        &publisher->mServiceRef, flags, 0, mName.c_str(), mType.c_str(), mDomain.c_str(), mHost.c_str(),
        htons(mPort), static_cast<uint16_t>(mTXTRecord.size()),
        mTXTRecord.empty() ? nullptr : mTXTRecord.data(), &Publisher::registerReply, publisher);
    // A failed registration leaves no reference to watch or release.
    if (error != kDNSServiceErr_NoError)
        publisher->mServiceRef = nullptr;
    publisher->Activate();
    mPublisher = publisher;
}

void Service::ResolveWithTimeout(int /*timeout*/)
{
    if (mResolver)
        return;
    // An earlier result would otherwise make WaitUntilResolved return true at once for the new
    // request.
    mResolved = false;
    StartResolving();
}

bool Service::WaitUntilResolved(int timeout)
{
    if (mResolved)
        return true;
    if (!mResolver)
        StartResolving();
    // If the event was set before the wait, this returns at once. A failed resolve does not set
    // it, so the full timeout passes and the flag gives false.
    mResolvedEvent.tryWait(timeout);
    return mResolved;
}

void Service::StartResolving()
{
    auto* resolver = new Resolver(this);
    mDelegate->NetServiceWillResolve(this);
    const DNSServiceErrorType error =
        GetDnsSdCalls().Resolve(&resolver->mServiceRef, 0, 0, mName.c_str(), mType.c_str(), mDomain.c_str(),
                                &Resolver::resolveReply, resolver);
    if (error != kDNSServiceErr_NoError)
        resolver->mServiceRef = nullptr;
    resolver->Activate();
    mResolver = resolver;
}

void Service::Stop()
{
    if (!mPublisher && !mResolver)
        return;
    StopHandlers();
    mDelegate->NetServiceDidStop(this);
}

void Service::StopHandlers()
{
    // Late replies find no service; the handlers end on the "Bonjour" thread.
    if (mPublisher)
        mPublisher->mService = nullptr;
    if (mResolver)
        mResolver->mService = nullptr;
    // The links are cut before this point because, once reset, a handler may already be deleted on
    // the other thread.
    mPublisher.reset();
    mResolver.reset();
}
} // namespace Bonjour
