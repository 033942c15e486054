/*
 * Keeps a selector's source pointer in step with its integer value and keeps the reference counts
 * of the sources it uses. Initialize makes the selector a listener of itself, so a value change
 * arrives in ObjectValueChanged and leads to UpdateSource. That looks the id up in the modulation
 * context and publishes the result through an atomic pointer. The record's Restore sets the value
 * of selectors found by path.
 */
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include "Object/ObjectDirectory.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{

ModulationSourceSelector::ModulationSourceSelector(const char* name, ModulationContext* context, int category)
    : IntParameter(""), mCurrentSource(ModulationSourceOff::GetInstance())
{
    Initialize(name, context, category);
}

ModulationSourceSelector::~ModulationSourceSelector()
{
    // Gives back the reference taken in UpdateSource; for the Off source this call does nothing.
    if (ModulationSource* source = GetCurrentSource())
        source->DecrementModulatorReferenceCount(this);
    RemoveListener(this);
    DeleteAllChildObjects();
}

void ModulationSourceSelector::Initialize(const char* name, ModulationContext* context, int category)
{
    const ParameterDescriptor* descriptor = nullptr;
    if (context != nullptr)
    {
        // A negative category selects the context's full list. Without a context the descriptor
        // stays null.
        if (category < 0)
            descriptor = &context->GetSourceDescriptor();
        else
            descriptor = context->GetFilteredSourceDescriptor(category);
    }
    InitializeValue(name, descriptor, ParameterValue(0), Enabled);
    // Matches the value 0 set above, so pointer and value agree from the start.
    mCurrentSource.store(ModulationSourceOff::GetInstance(), std::memory_order_release);
    AddListener(this);
}

// Releases the old source, finds the new one and counts this selector as its user. It may be
// called without a value change, for when the same id has come to mean another source.
void ModulationSourceSelector::UpdateSource()
{
    if (ModulationSource* old = GetCurrentSource())
        old->DecrementModulatorReferenceCount(this);
    const ModulationSourceId id = GetInt();
    ModulationSource* found = nullptr;
    if (id != ModulationSourceIds::Off)
    {
        if (ModulationContext* context = GetModulationContext())
            found = context->GetModulationSource(id);
    }
    // An id without a source falls back to the Off object, so readers need no null check. The
    // release store pairs with the acquire load in GetCurrentSource.
    mCurrentSource.store(found != nullptr ? found : ModulationSourceOff::GetInstance(),
                         std::memory_order_release);
    if (found != nullptr)
        found->IncrementModulatorReferenceCount(this);
}

void ModulationSourceSelector::ObjectValueChanged(Object* /*object*/)
{
    UpdateSource();
}

bool ModulationSourceSelectorRecord::Restore() const
{
    bool all = true;
    for (const std::string& path : paths)
    {
        // The smart pointer holds the object while its value is being set.
        boost::intrusive_ptr<Object> object = ObjectDirectory::Resolve(path);
        if (!object)
        {
            // One missing path does not stop the rest: with three paths and one not found, two are
            // set and the result is false. An empty list gives true.
            all = false;
            continue;
        }
        object->SetValue(ParameterValue(static_cast<std::int32_t>(value)), Object::ChangeTypeUndoRedo, false);
    }
    return all;
}

} // namespace Quorvane
