/*
 * Constructs the modulator base, raising a step interval below 1 to 1.
 */
#include "SubRate/Components/Modulator/ModulatorBase.h"

#include <algorithm>

namespace Quorvane
{
ModulatorBase::ModulatorBase(const char* typeName, int subRateModulo)
    : ServerObject(typeName), mSubRateModulo(std::max(1, subRateModulo))
{
}
} // namespace Quorvane
