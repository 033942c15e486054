#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Object/Object.h"

namespace Quorvane
{
// How panel code reaches objects by path: the in-process API client, which
// hands out counted proxies of the server's objects. Until a client is
// installed no path resolves, as with a client that is not connected.
class PanelObjectClient
{
  public:
    virtual ~PanelObjectClient() = default;

    // The object at the path, or null when it is unknown or the client is
    // not connected or shutting down.
    virtual boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) = 0;

    // The installed client, or null; the caller keeps ownership and
    // uninstalls it before deleting it.
    static PanelObjectClient* GetInstalled();
    static void Install(PanelObjectClient* client);
};
} // namespace Quorvane
