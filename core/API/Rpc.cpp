#include "API/Rpc.h"

#include "API/SyncEvent.h"
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"

namespace rpcz
{
// The light copies of the schema's enums must keep its values.
static_assert(int(status::OK) == int(rpc_response_header::OK));
static_assert(int(status::INACTIVE) == int(rpc_response_header::INACTIVE));
static_assert(int(status::ACTIVE) == int(rpc_response_header::ACTIVE));
static_assert(int(status::CANCELLED) == int(rpc_response_header::CANCELLED));
static_assert(int(status::APPLICATION_ERROR) == int(rpc_response_header::APPLICATION_ERROR));
static_assert(int(status::DEADLINE_EXCEEDED) == int(rpc_response_header::DEADLINE_EXCEEDED));
static_assert(int(status::TERMINATED) == int(rpc_response_header::TERMINATED));
static_assert(int(application_error::INVALID_HEADER) == int(rpc_response_header::INVALID_HEADER));
static_assert(int(application_error::NO_SUCH_SERVICE) == int(rpc_response_header::NO_SUCH_SERVICE));
static_assert(int(application_error::NO_SUCH_METHOD) == int(rpc_response_header::NO_SUCH_METHOD));
static_assert(int(application_error::INVALID_MESSAGE) == int(rpc_response_header::INVALID_MESSAGE));
static_assert(int(application_error::METHOD_NOT_IMPLEMENTED) ==
              int(rpc_response_header::METHOD_NOT_IMPLEMENTED));
static_assert(int(application_error::HANDLER_FAILED) == int(rpc_response_header::HANDLER_FAILED));

std::string status_code_name(status_code status)
{
    if (!rpc_response_header::status_code_IsValid(status))
        return "UNKNOWN";
    return rpc_response_header::status_code_Name(static_cast<rpc_response_header::status_code>(status));
}

rpc::rpc()
    : mStatus(status::INACTIVE), mApplicationErrorCode(application_error::NO_ERROR), mDeadlineMs(-1),
      mSyncEvent(std::make_shared<sync_event>())
{
}

rpc::~rpc() = default;

void rpc::set_failed(int applicationErrorCode, const std::string& message)
{
    mErrorMessage = message;
    mApplicationErrorCode = applicationErrorCode;
    mStatus = status::APPLICATION_ERROR;
}

void rpc::wait()
{
    if (mStatus == status::INACTIVE)
        fatal("Request must be sent before calling wait()");
    mSyncEvent->wait();
}

std::string rpc::to_string() const
{
    const status_code current = mStatus;
    std::string text = "status: " + status_code_name(current);
    if (current == status::APPLICATION_ERROR)
        text += "(" + std::to_string(mApplicationErrorCode) + ")";
    if (!mErrorMessage.empty())
        text += ": " + mErrorMessage;
    return text;
}

rpc_error::rpc_error(const rpc& call)
    : std::runtime_error(call.to_string()), mStatus(call.get_status()),
      mErrorMessage(call.get_error_message()), mApplicationErrorCode(call.get_application_error_code())
{
}
} // namespace rpcz
