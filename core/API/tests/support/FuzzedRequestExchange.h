#pragma once

// The request loop the RPC fuzz targets share: outside bytes go to a server
// as one request message, then a known request follows; every reply up to
// the known one's must be well formed. The input is a frame count (first
// byte, modulo 9) and that many frames, each a little-endian 16-bit length
// and its bytes (cut at the input's end).
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"

#include <zmq.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Quorvane::Testing
{

[[noreturn]] inline void FailFuzzedExchange(const char* target, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", target, text);
    std::abort();
}

// Answers the known request's body; aborts, naming the target, on a server
// that stops answering, a malformed reply or a failed known request.
inline std::string ExchangeFuzzedRequest(zmq::socket_t& socket, const std::string& knownHeader,
                                         const std::uint8_t* data, std::size_t size, const char* target)
{
    constexpr std::uint64_t kKnownId = 0xFEEDFACECAFEBEEFULL;
    std::size_t position = 0;
    const unsigned count = size > 0 ? data[position++] % 9 : 0;
    for (unsigned i = 0; i < count; ++i)
    {
        std::size_t length = 0;
        if (position + 2 <= size)
        {
            length = data[position] | (static_cast<std::size_t>(data[position + 1]) << 8);
            position += 2;
        }
        else
        {
            position = size;
        }
        if (length > size - position)
            length = size - position;
        zmq::message_t frame(data + position, length);
        position += length;
        rpcz::send_message(socket, frame, i + 1 < count ? ZMQ_SNDMORE : 0);
    }

    rpcz::send_empty_message(socket, ZMQ_SNDMORE);
    rpcz::send_uint64(socket, kKnownId, ZMQ_SNDMORE);
    rpcz::send_string(socket, knownHeader, ZMQ_SNDMORE);
    rpcz::send_empty_message(socket, 0);

    for (;;)
    {
        zmq::pollitem_t item{socket.handle(), 0, ZMQ_POLLIN, 0};
        if (zmq::poll(&item, 1, std::chrono::milliseconds(10000)) == 0)
            FailFuzzedExchange(target, "the server stopped answering");
        rpcz::message_iterator reply(&socket);
        std::string frames[4];
        int received = 0;
        while (reply.has_more())
        {
            zmq::message_t& frame = reply.next();
            if (received < 4)
                frames[received] = rpcz::message_to_string(frame);
            ++received;
        }
        if (received != 4 || !frames[0].empty())
            FailFuzzedExchange(target, "a reply that is not four frames with an empty delimiter");
        rpcz::rpc_response_header header;
        if (!header.ParseFromString(frames[2]))
            FailFuzzedExchange(target, "a reply header that does not parse");
        std::uint64_t id = 0;
        if (frames[1].size() == sizeof id)
        {
            std::memcpy(&id, frames[1].data(), sizeof id);
            if (id == kKnownId)
            {
                if (header.status() != rpcz::rpc_response_header::OK)
                    FailFuzzedExchange(target, "the known request failed");
                return frames[3];
            }
        }
    }
}

} // namespace Quorvane::Testing
