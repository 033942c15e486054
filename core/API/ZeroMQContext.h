#pragma once

namespace zmq
{
class context_t;
}

namespace Quorvane::API
{
// The one ZeroMQ context of the process (1 I/O thread, at most 1023
// sockets), shared by the object server and the API clients. Created on
// first use and never destroyed, so no socket outlives it.
zmq::context_t* GetZeroMQContext();
} // namespace Quorvane::API
