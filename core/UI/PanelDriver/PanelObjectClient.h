#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Object/Object.h"

namespace Quorvane
{
// How panel code reaches objects by path. In the program this is the
// in-process API client, which hands out counted proxies of the server's
// objects; a test may install a client of its own in its place.
class PanelObjectClient
{
  public:
    virtual ~PanelObjectClient() = default;

    // The object at the path, or null when it is unknown or the client is
    // not connected or shutting down.
    virtual boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) = 0;

    // The installed client, else the one that asks the in-process API
    // client (made on first use); never null.
    static PanelObjectClient* GetInstalled();
    // The caller keeps ownership and installs null before deleting it.
    static void Install(PanelObjectClient* client);

    // Marks the calling thread as building a panel mode while it lives. The
    // in-process road keeps what a build resolved until two later builds
    // have not used it, so that returning to a mode asks the server nothing
    // its earlier build resolved.
    class ModeBuild
    {
      public:
        ModeBuild();
        ~ModeBuild();
        ModeBuild(const ModeBuild&) = delete;
        ModeBuild& operator=(const ModeBuild&) = delete;
    };
};
} // namespace Quorvane
