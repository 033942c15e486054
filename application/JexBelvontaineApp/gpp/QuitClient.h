#pragma once

#include <string>

namespace Quorvane
{
// What "--quit" needs of the API client: connect to the running instance,
// ask it to quit and see it go. Until the API client exists nothing can be
// reached, so Connect fails.
class QuitClient
{
  public:
    virtual ~QuitClient() = default;
    virtual bool Connect(const std::string& clientName, const std::string& host, int port);
    virtual void RequestServerToQuit() {}
    // True once the server said it quits or the connection closed.
    virtual bool IsServerGone() const { return true; }

    // The client of this program; never null.
    static QuitClient* GetInstance();
};
} // namespace Quorvane
