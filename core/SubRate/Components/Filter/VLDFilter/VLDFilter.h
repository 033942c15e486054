#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Components/Filter/VLDFilter/VLDFilter.pb.h"

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// The filter's word in a piano voice's block.
struct VLDFilterAudioRateParams
{
    int32_t coefficientQ30;
};
static_assert(sizeof(VLDFilterAudioRateParams) == 4);

// The acoustic piano's tone filter: "Filter Cutoff", moved by the lid and
// the filter-frequency note table, as one word per voice; stored in the
// piano type's message.
class VLDFilter : public ServerObject
{
  public:
    explicit VLDFilter(const char* name);
    ~VLDFilter() override;

    void StoreVLDFilter(TavuProtocolMessage::VLDFilter& message) const;
    void RecallVLDFilter(const TavuProtocolMessage::VLDFilter& message);

    // lidQ14 and tableQ14 are the voice's lid position and note-table value.
    void ProcessSubRate(const ModulationSourceData* data, VLDFilterAudioRateParams* out, int32_t lidQ14,
                        int32_t tableQ14) const;

    IntParameter& GetFilterCutoff() { return mFilterCutoff; }

  private:
    IntParameter mFilterCutoff;
};
} // namespace Quorvane
