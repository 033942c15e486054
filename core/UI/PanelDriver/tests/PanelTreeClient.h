#pragma once

#include <atomic>
#include <string>

#include "Object/ServerObject.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::Testing
{
// Resolves panel paths straight in a local tree while it lives; the real
// server's objects without the loopback connection.
class PanelTreeClient : public PanelObjectClient
{
  public:
    explicit PanelTreeClient(Object& root) : mRoot(root) { PanelObjectClient::Install(this); }
    ~PanelTreeClient() override { PanelObjectClient::Install(nullptr); }

    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        ++lookups;
        Object* object = mRoot.GetMutableChildObjectByPath(path.c_str());
        return object != &mRoot ? object : nullptr;
    }

    std::atomic<int> lookups{0};

  private:
    Object& mRoot;
};
} // namespace Quorvane::Testing
