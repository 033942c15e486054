#pragma once

#include "CostProfile/Cost.h"

#include <map>
#include <string>

#include <Poco/Path.h>

namespace TavuProtocolMessage
{
class CostProfile;
}

namespace Quorvane
{
// A stored table of costs by type name, for the tools that measure and edit
// costs; the instrument itself never creates one.
class CostProfile
{
  public:
    const char* GetStorageTypeName() const { return "CostProfile"; }
    int GetStorageVersion() const { return 0; }

    void Store(TavuProtocolMessage::CostProfile& message) const;
    void Recall(const TavuProtocolMessage::CostProfile& message);

    static Poco::Path GetCostProfilePath(const Poco::Path& folder, const char* prefix, const char* name,
                                         bool header);
    // A C header of constants, one group per entry. False when it cannot be written.
    bool StoreHeader(const Poco::Path& path) const;

    std::string name;
    std::string type;
    std::map<std::string, Cost> costs;
};
} // namespace Quorvane
