/*
 * Refuses each connection and hands out one shared static client, never null.
 */
#include "QuitClient.h"

namespace Quorvane
{
bool QuitClient::Connect(const std::string& /*clientName*/, const std::string& /*host*/, int /*port*/)
{
    return false;
}

QuitClient* QuitClient::GetInstance()
{
    static QuitClient client;
    return &client;
}
} // namespace Quorvane
