/*
 * Creates the context in a function-local static, whose initialisation is thread-safe.
 */
#include "API/ZeroMQContext.h"

#include <zmq.hpp>

namespace Quorvane::API
{
zmq::context_t* GetZeroMQContext()
{
    static zmq::context_t* context = new zmq::context_t(1, 1023);
    return context;
}
} // namespace Quorvane::API
