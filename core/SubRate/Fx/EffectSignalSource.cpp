/*
 * Keeps one process-wide function pointer that builds side-chain signal selectors; the factory
 * loads it once into a local, so the pointer it tests is the one it calls even if another install
 * lands in between.
 */
#include "SubRate/Fx/EffectSignalSource.h"

#include <atomic>
#include <stdexcept>

namespace Quorvane
{
namespace EffectSignalSourceImpl
{
std::atomic<EffectSignalSource::Maker> gMaker{nullptr};
} // namespace EffectSignalSourceImpl

void EffectSignalSource::InstallMaker(Maker maker)
{
    EffectSignalSourceImpl::gMaker.store(maker);
}

std::unique_ptr<EffectSignalSource> EffectSignalSource::Make(const char* name,
                                                             const EffectSlotConfiguration& configuration)
{
    const Maker maker = EffectSignalSourceImpl::gMaker.load();
    if (maker == nullptr)
        throw std::logic_error("no maker of effect signal sources is installed");
    return maker(name, configuration);
}
} // namespace Quorvane
