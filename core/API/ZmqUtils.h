#pragma once

// Frame helpers of the RPC layer. Includes zmq.hpp: for the layer's own
// sources only, never for widely included headers.

#include <zmq.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rpcz
{
// Milliseconds on the monotonic clock: deadlines do not follow wall-clock
// jumps.
std::uint64_t zclock_time();

// An owning list of frames.
class message_vector
{
  public:
    message_vector() = default;
    message_vector(message_vector&&) = default;
    message_vector& operator=(message_vector&&) = default;

    std::size_t size() const { return mFrames.size(); }
    void reserve(std::size_t count) { mFrames.reserve(count); }
    zmq::message_t& operator[](std::size_t index) { return mFrames[index]; }
    void push_back(zmq::message_t&& frame) { mFrames.push_back(std::move(frame)); }
    void push_back(const std::string& bytes) { mFrames.emplace_back(bytes.data(), bytes.size()); }
    void clear() { mFrames.clear(); }
    std::vector<zmq::message_t>& frames() { return mFrames; }

  private:
    std::vector<zmq::message_t> mFrames;
};

// Reads the frames of one incoming multipart message. Whatever is left
// unread is received and discarded on destruction, so the socket is always
// left at a message boundary. Without a socket it reads nothing.
class message_iterator
{
  public:
    explicit message_iterator(zmq::socket_t* socket) : mSocket(socket), mHasMore(socket != nullptr) {}
    message_iterator(const message_iterator&) = delete;
    message_iterator& operator=(const message_iterator&) = delete;
    ~message_iterator();

    bool has_more() const { return mHasMore; }
    // The next frame; valid until the following call. Call only while
    // has_more().
    zmq::message_t& next();

  private:
    zmq::socket_t* mSocket;
    zmq::message_t mFrame;
    bool mHasMore;
};

// Each returns false when the socket would block (EAGAIN), retries EINTR and
// raises zmq::error_t on any other failure.
bool send_message(zmq::socket_t& socket, zmq::message_t& frame, int flags = 0);
bool send_empty_message(zmq::socket_t& socket, int flags = 0);
bool send_string(zmq::socket_t& socket, const std::string& bytes, int flags = 0);
bool send_uint64(zmq::socket_t& socket, std::uint64_t value, int flags = 0);
bool send_char(zmq::socket_t& socket, char value, int flags = 0);
bool send_pointer(zmq::socket_t& socket, const void* pointer, int flags = 0);
bool write_vector_to_socket(zmq::socket_t& socket, message_vector& vector, int flags = 0);
// Every frame still unread, handed over without copying.
bool forward_messages(message_iterator& iterator, zmq::socket_t& socket);

namespace internal
{
template <typename T> void delete_object(void* /*data*/, void* hint)
{
    delete static_cast<T*>(hint);
}
} // namespace internal

// A heap copy of the object travels in the frame, which owns it: closing the
// frame destroys it. object_from_message reads it in place.
template <typename T> bool send_object(zmq::socket_t& socket, T object, int flags = 0)
{
    T* copy = new T(std::move(object));
    zmq::message_t frame(copy, sizeof(T), &internal::delete_object<T>, copy);
    return send_message(socket, frame, flags);
}

// Null when the frame is not of the object's size.
template <typename T> T* object_from_message(zmq::message_t& frame)
{
    if (frame.size() != sizeof(T))
        return nullptr;
    return static_cast<T*>(frame.data());
}

std::string message_to_string(const zmq::message_t& frame);
zmq::message_t string_to_message(const std::string& bytes);

// The 8-byte little-endian value in a frame; false for any other size.
bool message_to_uint64(const zmq::message_t& frame, std::uint64_t* value);

// Stops the program; for internal checks that no peer can reach.
[[noreturn]] void fatal(const char* text);
} // namespace rpcz
