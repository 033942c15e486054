/*
 * Moves single frames and whole multipart messages through ZeroMQ sockets, and converts frames to
 * and from strings and integers. The senders that build a frame hand it to send_message, where the
 * retry and error rules live; message_iterator reads one incoming message frame by frame, and
 * forward_messages joins the two. A sanitizer build also marks sends and receives on one shared
 * token.
 */
#include "API/ZmqUtils.h"

#include "Util/Log.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

// libzmq is not built for ThreadSanitizer, which therefore cannot see that
// a frame's sender happens before its receiver. Every send releases and
// every receive acquires one shared token, which models that ordering.
#if defined(__SANITIZE_THREAD__)
#define RPCZ_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RPCZ_THREAD_SANITIZER 1
#endif
#endif
#if defined(RPCZ_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
namespace
{
char sFrameHandOver;
}
#define RPCZ_FRAME_SENT() __tsan_release(&sFrameHandOver)
#define RPCZ_FRAME_RECEIVED() __tsan_acquire(&sFrameHandOver)
#else
#define RPCZ_FRAME_SENT()
#define RPCZ_FRAME_RECEIVED()
#endif

namespace rpcz
{
namespace internal
{
void frame_received()
{
    RPCZ_FRAME_RECEIVED();
}
} // namespace internal

std::uint64_t zclock_time()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

message_iterator::~message_iterator()
{
    while (mHasMore)
        next();
}

zmq::message_t& message_iterator::next()
{
    // Empties the frame for reuse, which ends the life of the data returned by the previous call.
    mFrame.rebuild();
    for (;;)
    {
        if (zmq_msg_recv(mFrame.handle(), mSocket->handle(), 0) >= 0)
        {
            RPCZ_FRAME_RECEIVED();
            break;
        }
        if (zmq_errno() != EINTR)
        {
            // Cleared before the throw, so the destructor does not try to receive again while the
            // stack unwinds.
            mHasMore = false;
            throw zmq::error_t();
        }
    }
    mHasMore = mFrame.more();
    return mFrame;
}

bool send_message(zmq::socket_t& socket, zmq::message_t& frame, int flags)
{
    // Released before the send, because the receiver may already run before zmq_msg_send returns.
    RPCZ_FRAME_SENT();
    for (;;)
    {
        // On success libzmq takes the content and leaves the frame empty; on failure the frame is
        // untouched, so a retry sends the same bytes.
        if (zmq_msg_send(frame.handle(), socket.handle(), flags) >= 0)
            return true;
        const int error = zmq_errno();
        if (error == EAGAIN)
            return false;
        if (error != EINTR)
            throw zmq::error_t(error);
    }
}

bool send_empty_message(zmq::socket_t& socket, int flags)
{
    zmq::message_t frame;
    return send_message(socket, frame, flags);
}

bool send_string(zmq::socket_t& socket, const std::string& bytes, int flags)
{
    zmq::message_t frame(bytes.data(), bytes.size());
    return send_message(socket, frame, flags);
}

bool send_uint64(zmq::socket_t& socket, std::uint64_t value, int flags)
{
    zmq::message_t frame(&value, sizeof value);
    return send_message(socket, frame, flags);
}

bool send_char(zmq::socket_t& socket, char value, int flags)
{
    zmq::message_t frame(&value, 1);
    return send_message(socket, frame, flags);
}

// Only the address travels, not what it points to, so it is of use only within this process and
// while the object lives.
bool send_pointer(zmq::socket_t& socket, const void* pointer, int flags)
{
    zmq::message_t frame(&pointer, sizeof pointer);
    return send_message(socket, frame, flags);
}

bool write_vector_to_socket(zmq::socket_t& socket, message_vector& vector, int flags)
{
    const std::size_t count = vector.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // With three frames and flags 0, the first two go with ZMQ_SNDMORE and the last with 0;
        // passing ZMQ_SNDMORE as flags leaves the message open for more frames. An empty vector
        // sends nothing and returns true.
        if (!send_message(socket, vector[i], i + 1 < count ? ZMQ_SNDMORE : flags))
            return false;
    }
    return true;
}

bool forward_messages(message_iterator& iterator, zmq::socket_t& socket)
{
    bool sent = true;
    while (iterator.has_more())
    {
        zmq::message_t& frame = iterator.next();
        const bool more = iterator.has_more();
        // Once a part failed the rest is still read, so the socket stays at a
        // message boundary.
        if (sent)
            sent = send_message(socket, frame, more ? ZMQ_SNDMORE : 0);
    }
    return sent;
}

std::string message_to_string(const zmq::message_t& frame)
{
    return std::string(static_cast<const char*>(frame.data()), frame.size());
}

zmq::message_t string_to_message(const std::string& bytes)
{
    return zmq::message_t(bytes.data(), bytes.size());
}

bool message_to_uint64(const zmq::message_t& frame, std::uint64_t* value)
{
    if (frame.size() != sizeof(std::uint64_t))
        return false;
    // Copied as bytes because frame data need not be aligned for a 64-bit read.
    std::memcpy(value, frame.data(), sizeof(std::uint64_t));
    return true;
}

void fatal(const char* text)
{
    QUORVANE_LOG("%s", text);
    std::abort();
}
} // namespace rpcz
