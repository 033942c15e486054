/*
 * Keeps a list entry's scale id and the scale it stands for in step, and turns a note into a pitch
 * offset through them. A change of the id parameter looks the scale up once and publishes the
 * pointer atomically. GetScalePitchOffset then works from that pointer, so playing a note needs no
 * lookup by row.
 */
#include "Bank/ScaleAndKey.h"

#include "Bank/Scale.h"
#include "Object/TavuUuid.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/ObjectIndex.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <Poco/UUID.h>

namespace Quorvane
{
ScaleAndKey::ScaleAndKey(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mScaleId, "Scale Id",
                      DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(
                          TavuProtocolMessage::SoundDatabase::DATA_TYPE_SCALE),
                      ParameterValue(0LL), Enabled);
    RegisterParameter(mBaseKey, "Base Key",
                      &KeySignatureParameterDescriptor::NonModulatableKeySignatureInstance, ParameterValue(0),
                      Enabled);
}

ScaleAndKey::~ScaleAndKey()
{
    // The parameters are members and are destroyed before the base class, so they leave the child
    // list while they still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ScaleAndKey::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // The release store pairs with the acquire load in GetScale: a thread that sees the pointer
    // also sees the scale's contents. Row 0 stores null, which clears the earlier scale.
    if (child == &mScaleId)
        mScale.store(ScaleManager::GetInstance().GetScale(mScaleId.GetNativeValue()),
                     std::memory_order_release);
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

void ScaleAndKey::Store(TavuProtocolMessage::ScaleAndKey& message) const
{
    // A value that is no UUID goes out as sixteen zero bytes, so the field has the length Recall
    // tests for.
    char bytes[16] = {};
    const ParameterValue stored = mScaleId.GetValueForStorage();
    if (stored.GetType() == ParameterValue::TypeUuid)
        stored.GetUuid().copyTo(bytes);
    message.set_scale_uuid(bytes, sizeof bytes);
    mBaseKey.StoreParameter(message.mutable_base_key());
}

void ScaleAndKey::Recall(const TavuProtocolMessage::ScaleAndKey& message)
{
    Poco::UUID uuid;
    // copyFrom reads 16 bytes without knowing the length; with any other size the id stays the
    // null UUID.
    if (message.scale_uuid().size() == 16)
        uuid.copyFrom(message.scale_uuid().data());
    mScaleId.SetValueFromStorage(ParameterValue(uuid), false);
    mBaseKey.RecallParameter(message.has_base_key() ? message.base_key()
                                                    : TavuProtocolMessage::IntParameter::default_instance());
}

int32_t GetScalePitchOffset(const Object& scaleList, const ObjectIndex& scaleIndex,
                            const ModulationSourceData* modulationData, uint8_t note)
{
    const int index = scaleIndex.GetValueWithModulations(modulationData);
    const auto* list = dynamic_cast<const ServerObject*>(&scaleList);
    if (list == nullptr)
        return 0;
    const ScaleAndKey* entry = nullptr;
    {
        UniqueLockIfNotSubrate<RecursiveMutex> lock(ServerObject::sChildListMutex);
        // Range test and fetch share one lock, so for a thread that takes it the list cannot
        // shrink in between. With 3 entries, indexes 0 to 2 pass; -1 and 3 give offset 0.
        if (index < 0 || index >= list->GetNumChildObjectsUnlocked())
            return 0;
        entry = static_cast<const ScaleAndKey*>(list->GetChildObjectUnlocked(index));
    }
    if (entry == nullptr)
        return 0;
    const Scale* scale = entry->GetScale();
    const ScaleImplementationBase* implementation = scale != nullptr ? scale->GetImplementation() : nullptr;
    if (implementation == nullptr)
        return 0;
    const int key = entry->GetBaseKey().GetValueWithModulations(modulationData);
    // The key shifts where the scale starts: OctaveScale::PitchClass makes (60 - 2 + 12) % 12 = 10
    // of note 60 in key 2.
    return implementation->GetPitchOffset(note, static_cast<uint8_t>(key));
}
} // namespace Quorvane
