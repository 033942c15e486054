#pragma once

#include "SubRate/Modulation/ModulationSource.h"

namespace Quorvane
{

// Internal source ids against the stored numbers of the ModulationSource
// message's Type. Ids and numbers outside the table map to 0 (off).
namespace ModulationSourceIdMapping
{
int ToStored(ModulationSourceId id);
ModulationSourceId FromStored(int stored);
} // namespace ModulationSourceIdMapping

} // namespace Quorvane
