/*
 * Resolves modulation source ids along a chain of nested contexts and keeps the source descriptors
 * in line with that chain. Ids shared by all contexts are answered from single instances, and the
 * rest go to this context first and then outward through the fallbacks, so an inner owner hides an
 * outer one. Changing the fallback informs the descriptors as well as the lookup, and room for
 * their listeners can be reserved beforehand.
 */
#include "SubRate/Modulation/ModulationContext.h"

#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{

ModulationContext::ModulationContext(ModulationContext* fallback, const ContextDescription& description)
    : mFallback(fallback), mSourceDescriptor(description.sourceDescriptorName),
      mTargetDescriptor(description.targetDescriptorName, this)
{
    // A context means routing is in use: parameters may now create routes.
    Modulation::InstallRouteFactory();
    // The deriving owner is not constructed yet at this point, so a virtual call made on the
    // context during these Initialize calls would not reach the owner's overrides.
    mSourceDescriptor.Initialize(this);
    for (int category = 0; category < kNumModulationSourceCategories; ++category)
    {
        mFiltered[static_cast<std::size_t>(category)].Initialize(
            description.sourceDescriptorName, this, static_cast<ModulationSourceCategory>(category));
    }
}

ModulationContext::~ModulationContext() = default;

ModulationSource* ModulationContext::GetModulationSource(ModulationSourceId id) const
{
    namespace Ids = ModulationSourceIds;
    switch (id)
    {
    case Ids::Off:
        return ModulationSourceOff::GetInstance();
    case Ids::Tempo:
        return ModulationSourceTempo::GetInstance();
    case Ids::PerformanceNoteCount:
        return ModulationSourceNoteCount::GetInstance();
    case Ids::PerformanceVoiceCount:
        return ModulationSourceVoiceCount::GetInstance();
    case Ids::PolyLegato:
        return ModulationSourcePolyLegato::GetInstance();
    default:
        break;
    }
    if (id >= Ids::None && id <= Ids::ReleaseVelocity)
    {
        // The channel sources may not exist, in which case these ids resolve to null; the context
        // chain is not searched for them.
        ChannelModulationSources* channel = ChannelModulationSources::GetInstance();
        return channel == nullptr ? nullptr : channel->GetModulationSource(id);
    }
    for (const ModulationContext* context = this; context != nullptr; context = context->mFallback)
    {
        if (ModulationSource* source = context->GetModulationSourceInContext(id))
            return source;
    }
    return nullptr;
}

Object* ModulationContext::GetModulationSourceObject(ModulationSourceId id) const
{
    ModulationSource* source = GetModulationSource(id);
    return source == nullptr ? nullptr : source->GetObject();
}

// Null has two meanings here: the id is shared and has no owner, or no context in the chain has
// it.
const ModulationContext* ModulationContext::GetModulationSourceOwnerContext(ModulationSourceId id) const
{
    if ((id >= ModulationSourceIds::Off && id <= ModulationSourceIds::ReleaseVelocity) ||
        id == ModulationSourceIds::PolyLegato)
        return nullptr;
    for (const ModulationContext* context = this; context != nullptr; context = context->mFallback)
    {
        if (context->GetModulationSourceInContext(id) != nullptr)
            return context;
    }
    return nullptr;
}

void ModulationContext::SetFallbackContext(ModulationContext* fallback)
{
    // The descriptors receive both the old and the new fallback while mFallback still holds the
    // old one; a lookup through this context during these calls therefore still follows the old
    // chain.
    mSourceDescriptor.FallbackContextChanged(mFallback, fallback);
    for (FilteredModulationSourceParameterDescriptor& filtered : mFiltered)
        filtered.FallbackContextChanged(mFallback, fallback);
    mFallback = fallback;
}

void ModulationContext::ReserveRoomToFallBackOn(const ModulationContext& fallback) const
{
    // Every source descriptor of this context listens to the fallback's.
    fallback.GetSourceDescriptor().ReserveDescriptorListenerRoom(1 + mFiltered.size());
}

void ModulationContext::RefreshModulationSourceDescriptors()
{
    mSourceDescriptor.NotifyDescriptorChanged();
    for (const FilteredModulationSourceParameterDescriptor& filtered : mFiltered)
        filtered.NotifyDescriptorChanged();
}

void ModulationContext::UninitializeModulationContext()
{
    // Rows are built with the address of mTargetDescriptor, which is declared after mMatrix and so
    // destroyed before it. Deleting the rows here lets them go while that descriptor is still
    // alive.
    mMatrix.DeleteAllRows();
}

const FilteredModulationSourceParameterDescriptor*
ModulationContext::GetFilteredSourceDescriptor(int category) const
{
    if (category < 0 || category >= kNumModulationSourceCategories)
        return nullptr;
    return &mFiltered[static_cast<std::size_t>(category)];
}

// A context counts as nested in itself. A null argument gives false, since the walk ends before
// null is compared.
bool ModulationContext::IsNestedIn(const ModulationContext* context) const
{
    for (const ModulationContext* c = this; c != nullptr; c = c->mFallback)
    {
        if (c == context)
            return true;
    }
    return false;
}

} // namespace Quorvane
