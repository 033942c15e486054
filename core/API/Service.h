#pragma once

// The base of every generated service class and the reply handle its
// handlers get. Light: no generated or ZeroMQ headers.

#include <atomic>
#include <string>

namespace google::protobuf
{
class Message;
class MethodDescriptor;
class ServiceDescriptor;
} // namespace google::protobuf

namespace rpcz
{
// Where the answer to one request goes. Answered once: every send after the
// first is ignored. Reference counted by the reply handles that share it.
class server_channel
{
  public:
    virtual void send(const google::protobuf::Message& response) = 0;
    virtual void send_error(int applicationError, const std::string& errorMessage = "") = 0;
    virtual ~server_channel() = default;
    virtual void send0(const std::string& response) = 0;

    // True for the first caller only: that caller sends the one answer.
    bool claim_answer() { return !mAnswered.exchange(true); }
    bool answered() const { return mAnswered.load(); }

    void add_reference() { mReferences.fetch_add(1, std::memory_order_relaxed); }
    void release_reference()
    {
        if (mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

  private:
    std::atomic<bool> mAnswered{false};
    std::atomic<int> mReferences{0};
};

// The handle through which a handler answers its request exactly once, from
// any thread. Copies refer to the same channel.
template <typename MessageType> class reply
{
  public:
    reply() = default;
    explicit reply(server_channel* channel) : mChannel(channel)
    {
        if (mChannel != nullptr)
            mChannel->add_reference();
    }
    reply(const reply& other) : reply(other.mChannel) {}
    reply& operator=(const reply& other)
    {
        if (this != &other)
        {
            reset();
            mChannel = other.mChannel;
            if (mChannel != nullptr)
                mChannel->add_reference();
        }
        return *this;
    }
    ~reply() { reset(); }

    void send(const MessageType& response)
    {
        if (mChannel != nullptr && mChannel->claim_answer())
            mChannel->send(response);
        reset();
    }

    void send_error(int applicationError, const std::string& errorMessage = "")
    {
        if (mChannel != nullptr && mChannel->claim_answer())
            mChannel->send_error(applicationError, errorMessage);
        reset();
    }

  private:
    void reset()
    {
        if (mChannel != nullptr)
            mChannel->release_reference();
        mChannel = nullptr;
    }

    server_channel* mChannel = nullptr;
};

// Base of every generated service class: call_method calls the handler at
// the method's index in its schema.
class service
{
  public:
    virtual ~service() = default;
    virtual const google::protobuf::ServiceDescriptor* GetDescriptor() = 0;
    virtual const google::protobuf::Message&
    GetRequestPrototype(const google::protobuf::MethodDescriptor*) const = 0;
    virtual const google::protobuf::Message&
    GetResponsePrototype(const google::protobuf::MethodDescriptor*) const = 0;
    virtual void call_method(const google::protobuf::MethodDescriptor* method,
                             const google::protobuf::Message& request, server_channel* channel) = 0;
};

// For generated code: the text of an rpc's default answer and the fatal
// stop for an index outside the service.
std::string method_not_implemented_text(const char* methodName);
[[noreturn]] void bad_method_index();
} // namespace rpcz
