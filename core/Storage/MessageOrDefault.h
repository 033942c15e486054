#pragma once

namespace Quorvane
{
// A stored sub-message, or its type's default instance when it is absent,
// so that recalling an absent part gives that part's defaults.
template <class Message> const Message& MessageOrDefault(bool has, const Message& message)
{
    return has ? message : Message::default_instance();
}
} // namespace Quorvane
