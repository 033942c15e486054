#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace rpcz
{
class sync_event;

// The values of rpc_response_header.status_code and
// rpc_response_header.application_error_code ("proto/rpcz.proto"), kept
// here so that callers need not include generated headers.
namespace status
{
enum status_code : int
{
    OK = 0,
    INACTIVE = 1,
    ACTIVE = 2,
    CANCELLED = 3,
    APPLICATION_ERROR = 4,
    DEADLINE_EXCEEDED = 5,
    // The connection manager was destroyed while the call was pending.
    TERMINATED = 6,
};
}
using status_code = status::status_code;

namespace application_error
{
enum application_error_code : int
{
    NO_ERROR = 0,
    INVALID_HEADER = -1,
    NO_SUCH_SERVICE = -2,
    NO_SUCH_METHOD = -3,
    INVALID_MESSAGE = -4,
    METHOD_NOT_IMPLEMENTED = -5,
    // A handler raised an exception before it answered.
    HANDLER_FAILED = -6,
};
}

// The name of a status, "UNKNOWN" for values outside the enum.
std::string status_code_name(status_code status);

// The state of one client call; used once.
class rpc
{
  public:
    rpc();
    ~rpc();
    rpc(const rpc&) = delete;
    rpc& operator=(const rpc&) = delete;

    bool ok() const { return get_status() == status::OK; }
    status_code get_status() const { return mStatus.load(); }
    const std::string& get_error_message() const { return mErrorMessage; }
    int get_application_error_code() const { return mApplicationErrorCode; }
    std::int64_t get_deadline_ms() const { return mDeadlineMs; }
    void set_deadline_ms(std::int64_t deadlineMs) { mDeadlineMs = deadlineMs; }

    void set_failed(int applicationErrorCode, const std::string& message);
    void set_status(status_code status) { mStatus.store(status); }

    // Blocks until the call has completed; returns at once when it has.
    void wait();
    std::string to_string() const;

  private:
    friend class rpc_channel_impl;

    // Atomic: wait() reads it while a worker completes the call.
    std::atomic<status_code> mStatus;
    std::string mErrorMessage;
    int mApplicationErrorCode;
    std::int64_t mDeadlineMs;
    // Shared with the call's completion, which signals it while the waiter
    // may already be destroying the call.
    std::shared_ptr<sync_event> mSyncEvent;
};

// Raised by blocking stub calls that did not end OK; the text is the call's
// to_string().
class rpc_error : public std::runtime_error
{
  public:
    explicit rpc_error(const rpc& call);

    status_code get_status() const { return mStatus; }
    const std::string& get_error_message() const { return mErrorMessage; }
    int get_application_error_code() const { return mApplicationErrorCode; }

  private:
    status_code mStatus;
    std::string mErrorMessage;
    int mApplicationErrorCode;
};

// A message that cannot be serialized.
class invalid_message_error : public std::runtime_error
{
  public:
    explicit invalid_message_error(const std::string& message) : std::runtime_error(message) {}
};
} // namespace rpcz
