/*
 * Turns source ids and target object ids into what a parameter shows, accepts and stores, asking a
 * modulation context for the facts. Initialize binds a source descriptor to its context; until
 * then it finds no source and its range is 0 to 0. Validity and text go through FindSource, groups
 * are worked out from the id alone, and storage goes through ModulationSourceIdMapping. Each
 * source descriptor also listens to the one of the fallback context and passes its changes on. The
 * filtered variant narrows the list to one category, and the target descriptor resolves an object
 * id and checks where that object's context is nested.
 */
#include "SubRate/Modulation/ModulationSourceDescriptors.h"

#include "Object/ServerObject.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/ModulationSourceIdMapping.h"

namespace Quorvane
{

// Indexed by the ValueGroup values, so the order here must match that enum.
const char* const ModulationSourceParameterDescriptor::ValueGroupName[kNumValueGroups] = {
    "Main", "Macro Modifiers", "Utility", "CC +", "CC +/-"};

namespace
{
// The type is tested before GetInt32, so a value of another type reads as Off.
ModulationSourceId IdOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : ModulationSourceIds::Off;
}
} // namespace

ModulationSourceParameterDescriptor::ModulationSourceParameterDescriptor(const char* name)
    : IntParameterDescriptor(name)
{
}

ModulationSourceParameterDescriptor::~ModulationSourceParameterDescriptor()
{
    // Unregisters from the followed descriptor, which would otherwise keep a pointer to this
    // destroyed listener.
    ListenTo(nullptr);
}

// Swaps the followed descriptor so that this object is registered with one at a time, and null
// just stops listening. mListenedTo is the sole record of that registration, so all changes of it
// that involve adding or removing a listener belong here.
void ModulationSourceParameterDescriptor::ListenTo(const ParameterDescriptor* descriptor)
{
    // Without this return, the same descriptor would be removed and added again for nothing.
    if (descriptor == mListenedTo)
        return;
    if (mListenedTo != nullptr)
        mListenedTo->RemoveDescriptorListener(this);
    mListenedTo = descriptor;
    if (mListenedTo != nullptr)
        mListenedTo->AddDescriptorListener(this);
}

int ModulationSourceParameterDescriptor::GetMaxValue() const
{
    // The upper bound comes from the context on each call, so it follows the context's set of
    // sources. Not every id below it need have a source; IsValidValue decides that.
    return mContext == nullptr ? 0 : mContext->GetMaxModulationSourceId();
}

ModulationSource* ModulationSourceParameterDescriptor::FindSource(const ParameterValue& value) const
{
    const ModulationSourceId id = IdOf(value);
    if (mContext == nullptr)
        return nullptr;
    return mContext->GetModulationSource(id);
}

bool ModulationSourceParameterDescriptor::IsValidValue(const ParameterValue& value) const
{
    // An id is valid when the context finds a source for it, so the answer can change as sources
    // come and go.
    return FindSource(value) != nullptr;
}

std::string ModulationSourceParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    ModulationSource* source = FindSource(value);
    // An id without a source still gets a text, so a value that outlived its modulator can be
    // shown.
    return source == nullptr ? std::string("Unused") : source->GetModulatorName();
}

std::string ModulationSourceParameterDescriptor::GetValueGroupName(int index) const
{
    // An index outside the table gives an empty name instead of reading past the array.
    return index >= 0 && index < kNumValueGroups ? std::string(ValueGroupName[index]) : std::string();
}

// Sorts an id by the first test that matches, so the order of the tests matters. Id 5 (CC 1)
// leaves through the first switch as Main, while id 7 (CC 3) falls through to the unipolar range.
// Likewise 139 is Main but its neighbour 140 ends up in the bipolar group.
int ModulationSourceParameterDescriptor::GetValueGroupForId(ModulationSourceId id)
{
    namespace Ids = ModulationSourceIds;
    if (id >= Ids::FirstProgramMacro && id <= Ids::LastProgramMacro)
        return ValueGroupMacroModifiers;
    switch (id)
    {
    // Unipolar ids are the controller number plus 4 (CC 64 is 68) and bipolar ids the number plus
    // 123 (CC 16 is 139). These picks must come before the range tests below, which would claim
    // them too.
    case 5:   // CC 1
    case 6:   // CC 2
    case 8:   // CC 4
    case 15:  // CC 11
    case 68:  // CC 64
    case 84:  // CC 80
    case 85:  // CC 81
    case 139: // bipolar CC 16
        return ValueGroupMain;
    default:
        break;
    }
    if (id >= Ids::FirstUnipolarCC && id <= Ids::LastUnipolarCC)
        return ValueGroupUnipolarCC;
    if (id >= Ids::FirstBipolarCC && id <= Ids::LastBipolarCC)
        return ValueGroupBipolarCC;
    switch (id)
    {
    case Ids::Tempo:
    case Ids::PerformanceNoteCount:
    case Ids::PerformanceVoiceCount:
    case Ids::ChannelNoteCount:
    case Ids::ChannelVoiceCount:
    case Ids::PolyLegato:
    case Ids::PatchVoiceCount:
        return ValueGroupUtility;
    default:
        // Pitch bend, the note sources and the modulator blocks from 275 up land here, as does
        // Off.
        return ValueGroupMain;
    }
}

int ModulationSourceParameterDescriptor::GetValueGroupForParameterValue(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return ValueGroupMain;
    return GetValueGroupForId(value.GetInt32());
}

// Stored numbers differ from internal ids, so both directions must use the same mapping table. For
// example, id 6 is stored as the number one above UNIPOLAR_CC1. A value that is not a 32-bit
// integer is stored as 0.
ParameterValue ModulationSourceParameterDescriptor::ConvertValueToStorage(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return ParameterValue(0);
    return ParameterValue(static_cast<std::int32_t>(ModulationSourceIdMapping::ToStored(value.GetInt32())));
}

ParameterValue
ModulationSourceParameterDescriptor::ConvertValueFromStorage(const ParameterValue& stored) const
{
    // Stored data of an unexpected type is read as id 0, which is Off.
    if (stored.GetType() != ParameterValue::TypeInt32)
        return ParameterValue(0);
    return ParameterValue(
        static_cast<std::int32_t>(ModulationSourceIdMapping::FromStored(stored.GetInt32())));
}

Object* ModulationSourceParameterDescriptor::GetModulationSourceObject(int value) const
{
    return mContext == nullptr ? nullptr : mContext->GetModulationSourceObject(value);
}

void ModulationSourceParameterDescriptor::ParameterDescriptorChanged(
    const ParameterDescriptor* /*descriptor*/)
{
    // A change in the outer source set also changes what this list offers, so it is announced as a
    // change of this descriptor.
    NotifyDescriptorChanged();
}

// Forgets the descriptor without calling RemoveDescriptorListener on it. With the pointer cleared,
// neither the destructor nor a later ListenTo touches the deleted object.
void ModulationSourceParameterDescriptor::ParameterDescriptorDeleted(const ParameterDescriptor* descriptor)
{
    if (descriptor == mListenedTo)
        mListenedTo = nullptr;
}

// May be called again with another context or with null, since ListenTo drops the previous
// registration first. A context without a fallback leaves nothing to follow.
void ModulationSourceParameterDescriptor::Initialize(ModulationContext* context)
{
    mContext = context;
    ModulationContext* fallback = context == nullptr ? nullptr : context->GetFallbackContext();
    ListenTo(fallback == nullptr ? nullptr : &fallback->GetSourceDescriptor());
}

// The old context is not needed because mListenedTo already remembers what to unregister from.
// mContext stays the same, as only the context behind it has changed.
void ModulationSourceParameterDescriptor::FallbackContextChanged(ModulationContext* /*oldContext*/,
                                                                 ModulationContext* newContext)
{
    ListenTo(newContext == nullptr ? nullptr : &newContext->GetSourceDescriptor());
}

// --- FilteredModulationSourceParameterDescriptor --------------------------------------------

FilteredModulationSourceParameterDescriptor::FilteredModulationSourceParameterDescriptor()
    : ModulationSourceParameterDescriptor("")
{
}

// Builds the display name from the given name and the category's name: "Source" with category 2
// becomes "Source LFO". A category outside 0 to 4 adds nothing to the name.
void FilteredModulationSourceParameterDescriptor::Initialize(const char* name, ModulationContext* context,
                                                             ModulationSourceCategory category)
{
    ModulationSourceParameterDescriptor::Initialize(context);
    mCategory = category;
    mNameString = std::string(name == nullptr ? "" : name);
    if (category >= 0 && category < kNumModulationSourceCategories)
        mNameString += std::string(" ") + ModulationSourceCategoryNames[category];
    // The text lives in a member so that the pointer passed here outlasts this call. It is passed
    // only once the string is complete, because appending can move its buffer.
    SetName(mNameString.c_str());
}

bool FilteredModulationSourceParameterDescriptor::IsValidValue(const ParameterValue& value) const
{
    // Off is accepted before the category test, so a selector limited to one category can still be
    // switched off. A value that is not a 32-bit integer counts as Off, as in FindSource.
    if (value.GetType() != ParameterValue::TypeInt32 || value.GetInt32() == ModulationSourceIds::Off)
        return true;
    ModulationSource* source = FindSource(value);
    return source != nullptr && source->GetModulationSourceCategory() == mCategory;
}

// --- ModulationTargetParameterDescriptor -------------------------------------------------------

namespace
{
// The live, modulatable server object an identifier names, with its context.
ServerObject* FindTarget(const ParameterValue& value, ModulationContext** context)
{
    // Object ids travel as 64-bit integers, so a value of another type names no target. On both
    // failure paths the context is left untouched, which is why callers set it to null first.
    if (value.GetType() != ParameterValue::TypeInt64)
        return nullptr;
    auto* object = dynamic_cast<ServerObject*>(ServerObject::FindObjectByID(ObjectID(value.GetInt64())));
    if (object == nullptr)
        return nullptr;
    *context = object->GetModulationContext();
    return object;
}
} // namespace

ModulationTargetParameterDescriptor::ModulationTargetParameterDescriptor(const char* name,
                                                                         ModulationContext* context)
    : ParameterDescriptor(name), mContext(context)
{
}

// Text is not parsed back into a target; whatever the text, the result is the null object id.
ParameterValue ModulationTargetParameterDescriptor::ConvertTextToValue(const std::string& /*text*/) const
{
    return ParameterValue(static_cast<long long>(ObjectID::Null.GetValue()));
}

std::string ModulationTargetParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    ModulationContext* context = nullptr;
    ServerObject* object = FindTarget(value, &context);
    if (object == nullptr)
        return std::string();
    // The location is given relative to the owner of the target's own context, not of mContext.
    return object->GetHumanReadableRelativeLocation(context == nullptr ? nullptr
                                                                       : context->GetContextOwnerObject());
}

// The owner of this descriptor's context is the root under which targets are looked for;
// IsAssociatedLeafObject then picks the objects below it that can be modulated.
Object* ModulationTargetParameterDescriptor::GetAssociatedRootObject() const
{
    return mContext == nullptr ? nullptr : mContext->GetContextOwnerObject();
}

bool ModulationTargetParameterDescriptor::IsAssociatedLeafObject(Object* object) const
{
    return object != nullptr && object->GetParameterDescriptor()->CanModulate();
}

bool ModulationTargetParameterDescriptor::IsValidValue(const ParameterValue& value) const
{
    ModulationContext* context = nullptr;
    ServerObject* object = FindTarget(value, &context);
    // The object is tested first because the later terms dereference it. Nesting is checked from
    // the target's context towards mContext, so a parameter of an outer context is refused.
    // Without an mContext no target is valid.
    return object != nullptr && object->GetParameterDescriptor()->CanModulate() && context != nullptr &&
           mContext != nullptr && context->IsNestedIn(mContext);
}

} // namespace Quorvane
