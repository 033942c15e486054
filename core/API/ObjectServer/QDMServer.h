#pragma once

#include "API/ObjectServer/Server.h"
#include "Bank/PerformanceSelect.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

namespace Quorvane
{
namespace QDMConstants
{
inline constexpr const char* BonjourServiceType = "_quorvane._tcp";
}

// The object server of this program: it names the product, carries the
// server-wide children (meters, progress, the current performance, the
// sound lists) and is the server every notification goes through.
class QDMServer : public Server,
                  public Object::Listener,
                  public DeletedAtShutdown,
                  public Singleton<QDMServer, true>
{
  public:
    using Singleton<QDMServer, true>::GetInstance;

    ~QDMServer() override;

    std::string GetProductName() const override { return "Quorvane Development"; }
    int GetProductVersionMajor() const override { return 1; }
    int GetProductVersionMinor() const override { return 0; }

    PerformanceSelect& GetCurrentPerformance() { return mCurrentPerformance; }

  private:
    friend class Singleton<QDMServer, true>;
    QDMServer();

    PerformanceSelect mCurrentPerformance{"Current Performance"};
};
} // namespace Quorvane
