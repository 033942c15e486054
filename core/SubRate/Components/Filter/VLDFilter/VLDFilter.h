#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Components/Filter/VLDFilter/VLDFilter.pb.h"

namespace Quorvane
{
// The acoustic piano's tone filter: "Filter Cutoff", stored in the piano
// type's message.
class VLDFilter : public ServerObject
{
  public:
    explicit VLDFilter(const char* name);
    ~VLDFilter() override;

    void StoreVLDFilter(TavuProtocolMessage::VLDFilter& message) const;
    void RecallVLDFilter(const TavuProtocolMessage::VLDFilter& message);

    IntParameter& GetFilterCutoff() { return mFilterCutoff; }

  private:
    IntParameter mFilterCutoff;
};
} // namespace Quorvane
