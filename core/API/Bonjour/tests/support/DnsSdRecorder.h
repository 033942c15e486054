/*
 * Puts its own call table into the Bonjour wrapper for as long as the object lives. Register
 * stores the arguments and callback in an Entry with a socket pair; the wrapper's thread watches
 * one end, Answer writes to the other, and ProcessResult takes the byte and runs the stored
 * callback. The static calls reach their state through sCurrent, so one recorder exists at a time,
 * and the thread must be done with its requests before the recorder is destroyed.
 */
#pragma once

// A dns_sd stand-in that records what the wrapper asks of the library and
// answers a registration when the test writes to its socket.
#include "API/Bonjour/BonjourService.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quorvane::BonjourTesting
{
// The arguments of one Register call. Texts are copied, since the caller's pointers need not last;
// txtRecord stays a bare pointer, fit for comparing but not for reading later.
struct Registration
{
    DNSServiceFlags flags = 0;
    uint32_t interfaceIndex = 0;
    std::string name;
    std::string type;
    std::string domain;
    std::string host;
    bool hostNull = false;
    uint16_t port = 0;
    uint16_t txtLength = 0;
    const void* txtRecord = nullptr;
    DNSServiceRef ref = nullptr;
};

class DnsSdRecorder
{
  public:
    DnsSdRecorder()
    {
        // Set before the table goes in and cleared after it is taken out, since the static calls
        // use sCurrent without a null check.
        sCurrent = this;
        Bonjour::SetDnsSdCalls(&kCalls);
    }
    ~DnsSdRecorder()
    {
        Bonjour::SetDnsSdCalls(nullptr);
        sCurrent = nullptr;
        for (Entry& entry : mEntries)
        {
            ::close(entry.sockets[0]);
            ::close(entry.sockets[1]);
        }
    }

    std::vector<Registration> Registrations()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<Registration> out;
        for (const Entry& entry : mEntries)
            out.push_back(entry.registration);
        return out;
    }
    std::vector<DNSServiceRef> Deallocated()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mDeallocated;
    }
    // The daemon's answer to registration i: readable on its socket, then
    // processed on the "Bonjour" thread.
    void Answer(std::size_t i, DNSServiceErrorType error)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Stored before the byte is written, because the byte is what makes the thread call
        // ProcessResult, which passes this answer on. The index must be that of a recorded
        // registration.
        mEntries[i].answer = error;
        const char byte = 1;
        (void)::write(mEntries[i].sockets[1], &byte, 1);
    }
    // Holds no lock while it polls, so the condition may call Deallocated and other locking
    // methods. The default timeout leaves room for the thread's wait of up to one second before it
    // looks at a socket.
    template <class Condition> bool WaitUntil(Condition condition, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Makes Register fail before it records anything or fills the reference.
    bool refuse = false;

  private:
    struct Entry
    {
        Registration registration;
        DNSServiceRegisterReply callback = nullptr;
        void* context = nullptr;
        int sockets[2] = {-1, -1};
        DNSServiceErrorType answer = 0;
        int token = 0;
    };

    static DNSServiceErrorType Register(DNSServiceRef* ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                        const char* name, const char* type, const char* domain,
                                        const char* host, uint16_t port, uint16_t txtLength,
                                        const void* txtRecord, DNSServiceRegisterReply callback,
                                        void* context)
    {
        DnsSdRecorder& self = *sCurrent;
        std::lock_guard<std::mutex> lock(self.mMutex);
        if (self.refuse)
            return kDNSServiceErr_Unknown;
        self.mEntries.emplace_back();
        Entry& entry = self.mEntries.back();
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, entry.sockets);
        entry.registration =
            Registration{flags,           interfaceIndex, name,      type,      domain, host ? host : "",
                         host == nullptr, port,           txtLength, txtRecord, nullptr};
        entry.callback = callback;
        entry.context = context;
        // Any distinct pointer stands for the library's reference.
        *ref = reinterpret_cast<DNSServiceRef>(static_cast<std::uintptr_t>(0x1000 + self.mEntries.size()));
        // The size already counts the new entry, so the first reference is 0x1001 and the second
        // 0x1002. Find matches on this value.
        entry.registration.ref = *ref;
        return kDNSServiceErr_NoError;
    }
    static DNSServiceErrorType Resolve(DNSServiceRef*, DNSServiceFlags, uint32_t, const char*, const char*,
                                       const char*, DNSServiceResolveReply, void*)
    {
        // The reference stays unfilled, so a resolve against this recorder fails at once.
        return kDNSServiceErr_Unknown;
    }
    static int RefSockFD(DNSServiceRef ref)
    {
        Entry* entry = sCurrent->Find(ref);
        return entry != nullptr ? entry->sockets[0] : -1;
    }
    static DNSServiceErrorType ProcessResult(DNSServiceRef ref)
    {
        Entry* entry = sCurrent->Find(ref);
        if (entry == nullptr)
            return kDNSServiceErr_Unknown;
        // Taking the byte off the socket keeps the thread from seeing the same answer again on its
        // next pass.
        char byte = 0;
        (void)::read(entry->sockets[0], &byte, 1);
        // Find has released the mutex by now, so a delegate reached from here may call the
        // recorder.
        entry->callback(ref, 0, entry->answer, entry->registration.name.c_str(),
                        entry->registration.type.c_str(), entry->registration.domain.c_str(), entry->context);
        return kDNSServiceErr_NoError;
    }
    static void RefDeallocate(DNSServiceRef ref)
    {
        std::lock_guard<std::mutex> lock(sCurrent->mMutex);
        // The release is just noted; the entry and its sockets stay until the recorder goes, so
        // Answer can still write afterwards.
        sCurrent->mDeallocated.push_back(ref);
    }
    // The pointer is used after the lock is released, which works because entries are not removed
    // while the recorder lives and adding to the end of a deque does not move the others.
    Entry* Find(DNSServiceRef ref)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (Entry& entry : mEntries)
            if (entry.registration.ref == ref)
                return &entry;
        return nullptr;
    }

    static inline DnsSdRecorder* sCurrent = nullptr;
    static inline const Bonjour::DnsSdCalls kCalls{&Register, &Resolve, &RefSockFD, &ProcessResult,
                                                   &RefDeallocate};
    std::mutex mMutex;
    // Kept in place: the "Bonjour" thread reads entries while tests add.
    std::deque<Entry> mEntries;
    std::vector<DNSServiceRef> mDeallocated;
};
} // namespace Quorvane::BonjourTesting
