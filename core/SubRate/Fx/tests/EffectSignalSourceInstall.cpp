#include "Bank/EffectInputSignalSelector.h"

namespace Quorvane
{
// Named: the tests compile in batches.
namespace EffectSignalSourceInstallTesting
{
// As in the program, the effects' side-chain selectors come from the sound
// model, whatever test makes the first effect.
const bool kInstalled = (EffectInputSignalSelector::Install(), true);
} // namespace EffectSignalSourceInstallTesting
} // namespace Quorvane
