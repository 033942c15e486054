/*
 * Registers the maker through which effects obtain their side-chain input selector, and ties each
 * selector to the container of its effect slot from construction to destruction, so that container
 * has to outlive it.
 */
#include "Bank/EffectInputSignalSelector.h"

#include "Bank/TrackEffectRack.h"
#include "SubRate/Fx/EffectBase.h"

namespace Quorvane
{
namespace EffectInputSignalSelectorImpl
{
// An insert group's own location, for an effect made outside any container.
constexpr int kDefaultLocation = 1;

// The location is fixed when the selector is built and passed to its base; a missing container is
// allowed and falls back to location 1.
int LocationOf(const EffectSlotConfiguration& configuration)
{
    return configuration.containerInfo != nullptr ? configuration.containerInfo->GetMixerSignalLocation()
                                                  : kDefaultLocation;
}

std::unique_ptr<EffectSignalSource> MakeSelector(const char* name,
                                                 const EffectSlotConfiguration& configuration)
{
    return std::make_unique<EffectInputSignalSelector>(name, configuration);
}
} // namespace EffectInputSignalSelectorImpl

void EffectInputSignalSelector::Install()
{
    EffectSignalSource::InstallMaker(&EffectInputSignalSelectorImpl::MakeSelector);
}

EffectInputSignalSelector::EffectInputSignalSelector(const char* name,
                                                     const EffectSlotConfiguration& configuration)
    : InputSignalSelector(name, configuration.performance,
                          EffectInputSignalSelectorImpl::LocationOf(configuration), "Effect Input"),
      mContainerInfo(configuration.containerInfo)
{
    // A failure here unwinds the base, which is fully built.
    if (mContainerInfo != nullptr)
        mContainerInfo->AddInputSelector(this);
}

EffectInputSignalSelector::~EffectInputSignalSelector()
{
    // The pointer does not change after construction, so this leaves the same container that the
    // constructor joined.
    if (mContainerInfo != nullptr)
        mContainerInfo->RemoveInputSelector(this);
}
} // namespace Quorvane
