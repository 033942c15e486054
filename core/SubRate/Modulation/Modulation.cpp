/*
 * Computes what a modulation route adds to its target and keeps the route's settings in step with
 * their stored form. A change of the intensity parameter is normalized once into an atomic, which
 * the calculations then read together with the current value of the selected source. The plain
 * route uses that intensity unchanged, while the user route overrides one virtual step to scale it
 * by a second source. User routes also list themselves in the matrix of their target's context and
 * report from which context both their sources can be reached.
 */
#include "SubRate/Modulation/Modulation.h"
#include "Util/FixedPoint.h"

#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{

namespace
{
// Null when the target's descriptor offers no intensity range; the route then keeps a normalized
// intensity of 0 and contributes nothing.
const ModulationIntensityParameterDescriptor* IntensityDescriptorOf(const ParameterBase& target)
{
    return target.GetParameterDescriptor()->GetModulationIntensityDescriptor();
}

// Only an Int32 storage value is passed on; a selector that stores any other type is written as
// source number 0.
int StoredSourceNumber(const ModulationSourceSelector& selector)
{
    const ParameterValue stored = selector.GetValueForStorage();
    return stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0;
}

void RecallSource(ModulationSourceSelector& selector, const TavuProtocolMessage::ModulationSource& source)
{
    selector.SetValueFromStorage(ParameterValue(static_cast<std::int32_t>(source.type())), false);
}
} // namespace

// --- ModulationBase ------------------------------------------------------------------

ModulationBase::ModulationBase(const char* name, const ParameterBase& target, ModulationContext* context,
                               int category)
    : ModulationRouteBase(name), mIntensityDescriptor(IntensityDescriptorOf(target)),
      mSource("Source", context, category)
{
    AddChildObject(&mSource);
    RegisterParameter(mIntensity, "Intensity", mIntensityDescriptor, ParameterValue(0), Enabled);
}

ModulationBase::~ModulationBase()
{
    // Members unlink themselves before this object goes.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const ModulationSource* ModulationBase::GetSelectedSource() const
{
    return mSource.GetCurrentSource();
}

// Both calculations below get their intensity through this virtual call, so an override changes
// the single value and the value pair alike.
int ModulationBase::GetModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& /*target*/,
                                                       const ModulationSourceData* /*data*/) const
{
    return GetNormalizedIntensityQ30();
}

int ModulationBase::GetVoiceSubRateCostEstimate() const
{
    return mSource.GetSourceId() != ModulationSourceIds::Off ? 400 : 0;
}

// Off and zero intensity return before the source is looked up or evaluated. For example, an
// intensity of 536870912 (0.5 in Q30) with a source value of 8192 (0.5 in Q14) gives 268435456, a
// quarter of full scale.
int ModulationBase::CalculateQ30(const ModulatableIntParameterBase& target,
                                 const ModulationSourceData* data) const
{
    if (mSource.GetSourceId() == ModulationSourceIds::Off)
        return 0;
    const int intensity = GetModulatedIntensityNormalizedQ30(target, data);
    if (intensity == 0)
        return 0;
    const ModulationSource* source = GetSelectedSource();
    return source == nullptr ? 0 : MultiplyQ30ByQ14(intensity, source->GetValueQ14(data));
}

ModulationValue<int> ModulationBase::CalculateModulationValueQ30(const ModulatableIntParameterBase& target,
                                                                 const ModulationSourceData* data) const
{
    if (mSource.GetSourceId() == ModulationSourceIds::Off)
        return {0, 0};
    const int intensity = GetModulatedIntensityNormalizedQ30(target, data);
    const ModulationSource* source = GetSelectedSource();
    if (intensity == 0 || source == nullptr)
        return {0, 0};
    const ModulationValue<short> x = source->GetModulationValueQ14(data);
    // Ties toward plus infinity here, unlike the single contribution.
    return {MultiplyQ30ByQ14HalfUp(intensity, x.first), MultiplyQ30ByQ14HalfUp(intensity, x.second)};
}

// Depends on the main source alone: a route with zero intensity can still be valid, and a user
// route's second source is not asked.
bool ModulationBase::IsValid(const ModulationSourceData* data) const
{
    const ModulationSource* source = GetSelectedSource();
    return source != nullptr && source->HasValidValue(data);
}

void ModulationBase::StoreCommon(TavuProtocolMessage::Modulation& message) const
{
    message.mutable_source()->set_type(StoredSourceNumber(mSource));
    mIntensity.GetValueForStorage().ToMessageValue(message.mutable_intensity());
}

void ModulationBase::RecallCommon(const TavuProtocolMessage::Modulation& message)
{
    RecallSource(mSource, message.source());
    // The message holds the bare number, so its type has to be found first: converting a 0 through
    // the descriptor shows which type its storage form uses.
    const ParameterValue stored = mIntensityDescriptor == nullptr
                                      ? ParameterValue(0)
                                      : mIntensityDescriptor->ConvertValueToStorage(ParameterValue(0));
    mIntensity.SetValueFromStorage(ParameterValue(message.intensity(), stored.GetType()), false);
}

void ModulationBase::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // The cached intensity is refreshed before the base class handles the change, so whatever that
    // triggers already calculates with the new value.
    if (child == &mIntensity)
        UpdateNormalizedIntensity();
    ModulationRouteBase::HandleChildValueChanged(child, changeType);
}

void ModulationBase::UpdateNormalizedIntensity()
{
    // Relaxed order is enough because readers take this one integer by itself and infer nothing
    // about other memory from it.
    mNormalizedIntensity.store(
        mIntensityDescriptor == nullptr ? 0 : mIntensityDescriptor->NormalizeQ30(mIntensity.GetInt()),
        std::memory_order_relaxed);
}

// --- Modulation ----------------------------------------------------------------------

Modulation::Modulation(const char* name, ParameterBase& target)
    : StorableServerObject(name, target, target.GetModulationContext(), -1),
      mIntensityModSource("Intensity Mod Source", target.GetModulationContext(), -1)
{
    AddChildObject(&mIntensityModSource);
}

Modulation::~Modulation()
{
    // This selector is a member of the derived class and is destroyed before the base destructor
    // runs, so it must leave the child list here; the base then unlinks the children that remain.
    RemoveChildObject(GetIndexOfChildObject(&mIntensityModSource), 1, false);
}

void Modulation::Store(TavuProtocolMessage::Modulation& message) const
{
    StoreCommon(message);
    message.mutable_intensity_mod_source()->set_type(StoredSourceNumber(mIntensityModSource));
}

void Modulation::Recall(const TavuProtocolMessage::Modulation& message)
{
    RecallCommon(message);
    RecallSource(mIntensityModSource, message.intensity_mod_source());
}

// With the second source Off the intensity passes unscaled, but a chosen source that cannot be
// found gives 0 and silences the route. An intensity of 0.8 with a second source at 0.5 yields
// 0.4, which the caller then multiplies by the main source.
int Modulation::GetModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& /*target*/,
                                                   const ModulationSourceData* data) const
{
    const int intensity = GetNormalizedIntensityQ30();
    if (mIntensityModSource.GetSourceId() == ModulationSourceIds::Off)
        return intensity;
    const ModulationSource* source = mIntensityModSource.GetCurrentSource();
    return source == nullptr ? 0 : MultiplyQ30ByQ14(intensity, source->GetValueQ14(data));
}

void Modulation::RegisterWithTarget(ModulatableIntParameterBase& target)
{
    if (target.GetModulationContext() != nullptr)
        target.GetModulationContext()->GetModulationMatrix().RegisterModulation(this);
}

// Sources are looked up outward, so the first owner met on the way out can reach the other source
// too. If a voice owns one source and its patch the other, the walk from the voice stops at the
// voice, not at the patch. Null results only when the route has no context.
ModulationContext* Modulation::GetAvailableTargetContext() const
{
    ModulationContext* context = GetModulationContext();
    const ModulationSourceId source = GetSourceSelector().GetSourceId();
    const ModulationSourceId intensitySource = mIntensityModSource.GetSourceId();
    for (ModulationContext* c = context; c != nullptr; c = c->GetFallbackContext())
    {
        if (c->GetModulationSourceInContext(source) != nullptr ||
            c->GetModulationSourceInContext(intensitySource) != nullptr)
            return c;
        if (c->GetFallbackContext() == nullptr)
            return c;
    }
    return context;
}

void Modulation::InstallRouteFactory()
{
    // The lambda captures nothing, so installing it again, as every new context does, just sets an
    // equivalent factory.
    ParameterBase::SetRouteFactory([](ParameterBase& target, const char* name) -> ModulationRouteBase*
                                   { return new Modulation(name, target); });
}

} // namespace Quorvane
