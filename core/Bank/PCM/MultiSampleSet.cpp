/*
 * Implements a set of velocity layers, each pointing at one multisample and counting the PCM uses
 * it holds on it. Changing a layer's multisample, offsets or reverse setting follows a fixed
 * cycle: uses are given back with the old values, the multisample is looked up again, and PCM is
 * then used or suggested with the new ones. The layers report to their set whether use counting is
 * needed, and the set passes activation on to them. A recursive mutex guards the selection,
 * because these steps call one another while holding it.
 */
#include "Bank/PCM/MultiSampleSet.h"

#include "Bank/PCM/SampleBankBase.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Object/SoundLibraryBase.h"
#include "Object/TavuUuid.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/ParamUtil.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"

#include <mutex>

namespace Quorvane
{
namespace
{
using ZoneLock = std::lock_guard<std::recursive_mutex>;

// 3 and 2 are the record types that CopyFromDatabase turns into layers: a stored set and a single
// multisample.
const int kMultiSampleSetTypes[] = {3, 2, 0};

// A stored number that is not an integer of the parameter's kind goes out as 0.
int32_t StoredInt(const ParameterValue& value)
{
    const ParameterValue::Type type = value.GetType();
    if (type == ParameterValue::TypeInt32 || type == ParameterValue::TypeInt64)
        return static_cast<int32_t>(value.ToInt64());
    return 0;
}

// Changes a copy, so the parameter keeps the full uuid and Store writes it unaltered.
TavuUuid LookupUuid(const Poco::UUID& uuid)
{
    // Bytes 5-8 carry no part in naming a multisample.
    TavuUuid lookup(uuid);
    for (int i = 5; i <= 8; ++i)
        lookup.GetBytes()[i] = 0;
    return lookup;
}
} // namespace

// --- MultiSampleSetVelocityZone ---------------------------------------------------------

MultiSampleSetVelocityZone::MultiSampleSetVelocityZone(const char* name)
    : StorableServerObject(name), mVelocityZone("Velocity Zone")
{
    RegisterParameter(mMultiSample, "MultiSample", &MultiSampleSelectorParameterDescriptor::Instance,
                      ParameterValue(Poco::UUID::null()), Enabled);
    // Not a setting: UpdateMultiSampleSelection derives it from the selected multisample, and
    // IsPlayableForVelocity refuses the layer while it is on.
    RegisterParameter(mHasReverseSample, "Has Reverse Sample",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0), Disabled);
    RegisterParameter(mChannelSelect, "Channel Select", &StereoChannelSelectParameterDescriptor::Instance,
                      ParameterValue(0), Enabled);
    // Both offsets share this layer's own descriptor, so handing it a new multisample changes
    // which values are valid for the two together.
    RegisterParameter(mStartOffset, "Start Offset", &mStartOffsetDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mAlternateStartOffset, "Alternate Start Offset", &mStartOffsetDescriptor,
                      ParameterValue(0), Enabled);
    RegisterParameter(mLevel, "Level", &PercentParameterDescriptor::UnsignedNonModulatableInstance,
                      ParameterValue(100), Enabled);
    RegisterParameter(mReverseOneShot, "Reverse One-Shot", &BoolParameterDescriptor::NonModulatableInstance,
                      ParameterValue(0), Disabled);
    RegisterParameter(mDetune, "Detune", &MultiSampleSetDescriptors::VelocityZoneDetune, ParameterValue(0),
                      Enabled);
    mVelocityZone.Initialize("Bottom Velocity", "Top Velocity",
                             &VelocityParameterDescriptor::NonModulatableInstance, "Bottom Fade Range",
                             "Top Fade Range", "Bottom Fade Start", "Top Fade Start", "Bottom Curve Type",
                             "Top Curve Type", &MultiSampleSetDescriptors::VelocityFadeRange, true,
                             &MultiSampleSetDescriptors::VelocityFadeStateRange);
    AddChildObject(&mVelocityZone);
}

MultiSampleSetVelocityZone::~MultiSampleSetVelocityZone()
{
    {
        ZoneLock lock(GetMultiSampleZoneMutex());
        // Each release lowers mHeldUses by one, so the loop ends at zero. The current values match
        // those the uses were taken with, because a change to them gives the uses back first.
        while (mSelected != nullptr && mHeldUses > 0)
            ReleasePcmForMultiSample(mStartOffset.GetInt(), mAlternateStartOffset.GetInt(),
                                     mReverseOneShot.GetBool(), true);
        mSelected = nullptr;
        mStartOffsetDescriptor.UpdateMultiSample(nullptr);
    }
    // The children are members of this object, so they are detached here rather than deleted.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

Poco::UUID MultiSampleSetVelocityZone::GetMultiSampleUuid() const
{
    return mMultiSample.GetNativeValue();
}

MultiSampleSet* MultiSampleSetVelocityZone::GetParentSet() const
{
    // The direct parent is the set's group of layers and the set is one level above it. A layer
    // outside a set gets null, which callers must test.
    Object* group = GetParent();
    return group != nullptr ? dynamic_cast<MultiSampleSet*>(group->GetParent()) : nullptr;
}

// These four parameters decide which PCM a use covers. A change to one of them needs the uses
// returned and taken anew; level, detune and channel do not.
bool MultiSampleSetVelocityZone::IsSelectionChild(const Object* child) const
{
    return child == &mMultiSample || child == &mStartOffset || child == &mAlternateStartOffset ||
           child == &mReverseOneShot;
}

void MultiSampleSetVelocityZone::Store(TavuProtocolMessage::MultiSampleSet_VelocityZone& message) const
{
    TavuProtocolMessage::SampleReference* reference = message.mutable_multisample_reference();
    const Poco::UUID uuid = GetMultiSampleUuid();
    std::string bytes(16, '\0');
    uuid.copyTo(bytes.data());
    reference->set_uuid(bytes);
    reference->set_channel_select(static_cast<TavuProtocolMessage::SampleReference::ChannelSelect>(StoredInt(
        mChannelSelect.GetParameterDescriptor()->ConvertValueToStorage(mChannelSelect.GetValue()))));
    message.set_sample_start_offset(
        StoredInt(mStartOffsetDescriptor.ConvertValueToStorage(mStartOffset.GetValue())));
    message.set_alternate_sample_start_offset(
        StoredInt(mStartOffsetDescriptor.ConvertValueToStorage(mAlternateStartOffset.GetValue())));
    message.set_level_percent(static_cast<float>(mLevel.GetInt()));
    message.set_reverse_one_shot(mReverseOneShot.GetBool());
    message.set_detune_cents(static_cast<float>(mDetune.GetInt()));
    mVelocityZone.Store(*message.mutable_velocity_zone());
}

void MultiSampleSetVelocityZone::Recall(const TavuProtocolMessage::MultiSampleSet_VelocityZone& message)
{
    // While this is set the change handlers leave the selection alone. Otherwise the layer could
    // switch multisamples with the new uuid but still the old offsets; the switch is made once at
    // the end instead.
    mLoading = true;
    const Poco::UUID oldUuid = GetMultiSampleUuid();
    const int oldStart = mStartOffset.GetInt();
    const int oldAlternate = mAlternateStartOffset.GetInt();
    const bool oldReverse = mReverseOneShot.GetBool();

    int channel = 0;
    if (message.has_multisample_reference())
    {
        Poco::UUID uuid;
        UuidUtil::CopyFromBytes(message.multisample_reference().uuid(), uuid);
        mMultiSample.SetValue(ParameterValue(uuid), ChangeTypeInternal, false);
        channel = message.multisample_reference().channel_select();
    }
    else
    {
        // A message without a reference selects the null uuid, and channel keeps its 0.
        mMultiSample.ResetParameter(Poco::UUID::null());
    }
    mChannelSelect.SetValue(
        mChannelSelect.GetParameterDescriptor()->ConvertValueFromStorage(ParameterValue(channel)),
        ChangeTypeInternal, false);
    mStartOffset.SetValue(
        mStartOffsetDescriptor.ConvertValueFromStorage(ParameterValue(message.sample_start_offset())),
        ChangeTypeInternal, false);
    mAlternateStartOffset.SetValue(mStartOffsetDescriptor.ConvertValueFromStorage(
                                       ParameterValue(message.alternate_sample_start_offset())),
                                   ChangeTypeInternal, false);
    // The cast drops the fraction: a stored 62.9 percent becomes 62.
    mLevel.SetValue(ParameterValue(static_cast<int32_t>(message.level_percent())), ChangeTypeInternal, false);
    mReverseOneShot.SetValue(ParameterValue(message.reverse_one_shot() ? 1 : 0), ChangeTypeInternal, false);
    mDetune.SetValue(ParameterValue(static_cast<int32_t>(message.detune_cents())), ChangeTypeInternal, false);
    mVelocityZone.Recall(message.has_velocity_zone()
                             ? message.velocity_zone()
                             : TavuProtocolMessage::SlopedDiscreteRange::default_instance());
    // Cleared before the update below, which sets and clears the same flag itself.
    mLoading = false;

    // If none of the four selection values differs, the layer keeps its multisample and the uses
    // it holds.
    if (GetMultiSampleUuid() != oldUuid || mStartOffset.GetInt() != oldStart ||
        mAlternateStartOffset.GetInt() != oldAlternate || mReverseOneShot.GetBool() != oldReverse)
    {
        // The uses were taken with the old values, so those are passed on; the parameters already
        // hold the new ones.
        ClearMultiSampleSelection(oldStart, oldAlternate, oldReverse, false);
        UpdateMultiSampleSelection();
    }
}

// Does no lookup itself: that is left to the change handlers, which clear the old selection and
// call UpdateMultiSampleSelection.
void MultiSampleSetVelocityZone::SelectMultiSample(const Poco::UUID& uuid)
{
    mMultiSample.SetValue(ParameterValue(uuid), ChangeTypeInternal, false);
}

// Replaces mSelected without giving uses back, so callers must have cleared the old selection or
// reset mHeldUses beforehand.
void MultiSampleSetVelocityZone::UpdateMultiSampleSelection()
{
    ZoneLock lock(GetMultiSampleZoneMutex());
    const TavuUuid uuid = LookupUuid(GetMultiSampleUuid());
    SampleBankManager* banks = SampleBankManager::GetInstanceWithoutCreating();
    mSelected = banks != nullptr ? banks->GetMultiSample(uuid) : nullptr;
    mStartOffsetDescriptor.UpdateMultiSample(mSelected);
    if (mSelected == nullptr)
    {
        // Without a multisample there is nothing to count. The set is told, since this may have
        // been its last layer that needed counting.
        mManagePcm = false;
        mHasReverseSample.SetValue(ParameterValue(0), ChangeTypeInternal, false);
        if (MultiSampleSet* set = GetParentSet())
            set->UpdateShouldManagePcmReferenceCounts();
        return;
    }

    // The corrections to the offsets below would otherwise reach the change handlers and start
    // this selection again from inside itself.
    mLoading = true;
    const SampleBankBase* bank = banks->GetBank(SampleBankManager::GetBankKey(uuid));
    // Uses are counted just for banks whose sample cache is not preloaded; with a preloaded or
    // unknown bank the use and suggest calls do nothing.
    mManagePcm = bank != nullptr && !bank->IsSampleCachePreloaded();
    if (MultiSampleSet* set = GetParentSet())
        set->UpdateShouldManagePcmReferenceCounts();
    mStartOffsetDescriptor.UpdateMultiSample(mSelected);

    // An offset chosen for the previous multisample may not exist in this one, so an invalid value
    // falls back to 0.
    if (!mStartOffsetDescriptor.IsValidValue(mStartOffset.GetValue()))
        mStartOffset.SetValue(ParameterValue(0), ChangeTypeInternal, false);
    if (!mStartOffsetDescriptor.IsValidValue(mAlternateStartOffset.GetValue()))
        mAlternateStartOffset.SetValue(ParameterValue(0), ChangeTypeInternal, false);
    mStartOffsetDescriptor.NotifyDescriptorChanged();

    // Start offsets can be edited only if the multisample has some and plays forwards: a reverse
    // one-shot or a reverse loop disables both parameters.
    const bool offsets = mSelected->GetValidStartOffsets() >= 1 && !mReverseOneShot.GetBool() &&
                         !mSelected->IsReverseLooping();
    mStartOffset.SetEnabled(offsets);
    mAlternateStartOffset.SetEnabled(offsets);
    mChannelSelect.SetEnabled(mSelected->HasStereoSamples());
    mHasReverseSample.SetValue(ParameterValue(mSelected->HasReverseSamples() ? 1 : 0), ChangeTypeInternal,
                               false);
    mLoading = false;

    // If the patch is already active, no later activation can be counted on to take the use, so it
    // is taken now. Otherwise the PCM is merely suggested.
    if (PoolObject::LoadStatusListener* track = GetSoundingInstrumentTrackIfActive())
        UsePcmForMultiSample(track);
    else
        SuggestMultiSample();
}

// Takes the offsets and the reverse flag as arguments because Recall calls it after the parameters
// have changed, and a release must name the values of the matching use.
void MultiSampleSetVelocityZone::ClearMultiSampleSelection(int startIndex, int alternateIndex,
                                                           bool reverseOneShot, bool immediately)
{
    ZoneLock lock(GetMultiSampleZoneMutex());
    if (mSelected == nullptr)
        return;
    // Several activations may have added up, so uses are returned until none is left.
    while (mHeldUses > 0)
        ReleasePcmForMultiSample(startIndex, alternateIndex, reverseOneShot, immediately);
    mSelected = nullptr;
    mStartOffsetDescriptor.UpdateMultiSample(nullptr);
}

void MultiSampleSetVelocityZone::UsePcmForMultiSample(PoolObject::LoadStatusListener* listener)
{
    ZoneLock lock(GetMultiSampleZoneMutex());
    // Leaving before the increment keeps mHeldUses equal to the uses really taken from the
    // multisample.
    if (mSelected == nullptr || !mManagePcm)
        return;
    mSelected->UsePcmForStart(mStartOffset.GetInt(), mAlternateStartOffset.GetInt(),
                              mReverseOneShot.GetBool(), listener);
    // Two activations count as 2, and each DeactivatePcm gives back one of them.
    ++mHeldUses;
}

void MultiSampleSetVelocityZone::ReleasePcmForMultiSample(int startIndex, int alternateIndex,
                                                          bool reverseOneShot, bool immediately)
{
    ZoneLock lock(GetMultiSampleZoneMutex());
    // Uses are only held where the layer manages them.
    if (mSelected == nullptr || mHeldUses == 0)
        return;
    // The values must be those passed to UsePcmForStart, or the release would go to different PCM
    // than the use.
    mSelected->ReleasePcmForStart(startIndex, alternateIndex, reverseOneShot, immediately);
    --mHeldUses;
}

// Leaves mHeldUses unchanged, so a suggestion needs no matching release.
void MultiSampleSetVelocityZone::SuggestMultiSample()
{
    ZoneLock lock(GetMultiSampleZoneMutex());
    if (mSelected != nullptr && mManagePcm)
        mSelected->SuggestPcmForStart(mStartOffset.GetInt(), mAlternateStartOffset.GetInt(),
                                      mReverseOneShot.GetBool());
}

// Gives back a single use. The current parameters are the right ones, because a change to them has
// already returned the uses taken before.
void MultiSampleSetVelocityZone::DeactivatePcm()
{
    ReleasePcmForMultiSample(mStartOffset.GetInt(), mAlternateStartOffset.GetInt(), mReverseOneShot.GetBool(),
                             false);
}

void MultiSampleSetVelocityZone::ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect)
{
    ZoneLock lock(GetMultiSampleZoneMutex());
    if (reselect)
    {
        // The banks may have changed since the uses were taken: the old
        // multisample may be gone, so nothing is given back to it.
        mHeldUses = 0;
        mSelected = nullptr;
        mStartOffsetDescriptor.UpdateMultiSample(nullptr);
        UpdateMultiSampleSelection();
        // Returns here because UpdateMultiSampleSelection has already taken a use if the patch is
        // active; going on would count it twice.
        return;
    }
    UsePcmForMultiSample(listener);
}

bool MultiSampleSetVelocityZone::IsDataLoadedForNote(int note) const
{
    ZoneLock lock(GetMultiSampleZoneMutex());
    const MultiSampleKeyZoneBase* zone = mSelected != nullptr ? mSelected->GetZoneForNote(note) : nullptr;
    const SampleBase* sample = zone != nullptr ? zone->GetSample() : nullptr;
    // A note outside the key zones, or a zone without a sample, counts as not loaded.
    if (sample == nullptr)
        return false;
    // The order matters: the layer's reverse one-shot setting overrides the sample's own
    // direction, and the start offset counts only for forward playback.
    if (mReverseOneShot.GetBool())
        return sample->IsDataLoadedForReverseOneShot();
    if (sample->GetAlwaysReverse())
        return sample->IsDataLoadedForReverseLoop();
    return sample->IsDataLoadedForStart(mStartOffset.GetInt());
}

uint32_t MultiSampleSetVelocityZone::CalcLevelCoeff(int velocity, int relativeLevelPercent) const
{
    const auto f = static_cast<uint32_t>(mVelocityZone.GetFixedMultiplier<15>(velocity));
    const auto l = static_cast<uint32_t>(ParamUtil::ConvertUParam100ToU16(mLevel.GetInt()));
    // Adding 32768 shifts the signed range to 0 ... 65535, so a converted -32768 silences the
    // layer and a converted 0 halves the level.
    const auto r = static_cast<uint32_t>(ParamUtil::ConvertSParam100ToS16(relativeLevelPercent) + 32768);
    // With f = 32768, l = 65535 and r = 32768, the first product is 2147450880 and shifts down to
    // 65535; times r and shifted by 16 that gives 32767. Shifting between the two products keeps
    // the second within 32 bits.
    return ((f * l) >> 15) * r >> 16;
}

bool MultiSampleSetVelocityZone::IsPlayableForVelocity(int velocity) const
{
    // Both ends belong to the range: with bottom 1 and top 64, velocity 64 plays and 65 does not.
    return mVelocityZone.GetBottom() <= velocity && velocity <= mVelocityZone.GetTop() &&
           mLevel.GetInt() != 0 && mSelected != nullptr && !mHasReverseSample.GetBool() &&
           !mReverseOneShot.GetBool();
}

PoolObject::LoadStatusListener* MultiSampleSetVelocityZone::GetSoundingInstrumentTrackIfActive() const
{
    const ProgramPatchBase* patch = FindParentPatch();
    if (patch == nullptr)
        return nullptr;
    const DelayedActivationBase::State state = patch->GetActivationState();
    // A patch that is still deactivating counts as active, so a selection changed during that time
    // takes a use too.
    if (state != DelayedActivationBase::Active && state != DelayedActivationBase::Deactivating)
        return nullptr;
    const SoundingInstrumentTrackData* data = patch->GetSoundingInstrumentTrackData();
    return data != nullptr ? VoiceModelHost::Get().GetTrackLoadStatusListener(*data) : nullptr;
}

const ParameterDescriptor* MultiSampleSetVelocityZone::GetMultiSampleSelectParameterDescriptor()
{
    return &MultiSampleSelectorParameterDescriptor::Instance;
}

void MultiSampleSetVelocityZone::HandleChildValueAboutToChange(Object* child, ParameterValue& newValue)
{
    StorableServerObject::HandleChildValueAboutToChange(child, newValue);
    // The parameters still hold the old values at this point, which are the ones the uses must be
    // released with. Once the value has changed, that would be too late.
    if (!mLoading && IsSelectionChild(child))
        ClearMultiSampleSelection(mStartOffset.GetInt(), mAlternateStartOffset.GetInt(),
                                  mReverseOneShot.GetBool(), false);
}

void MultiSampleSetVelocityZone::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    StorableServerObject::HandleChildValueChanged(child, changeType);
    // Second half of the pair: the old selection was cleared before the change, so the new one can
    // be looked up and its PCM taken.
    if (!mLoading && IsSelectionChild(child))
        UpdateMultiSampleSelection();
}

void MultiSampleSetVelocityZone::HandleChildValueSuggested(Object* child, ParameterValue& value)
{
    StorableServerObject::HandleChildValueSuggested(child, value);
    // Needs no mLoading test, because a suggestion alters neither the selection nor the use count.
    if (IsSelectionChild(child))
        SuggestMultiSample();
}

// --- MultiSampleSet --------------------------------------------------------------------

MultiSampleSet::MultiSampleSet(const char* name) : StorableServerObject(name), mLayers("Velocity Layers")
{
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue("Unnamed"),
                      Enabled);
    AddChildObject(&mLayers);
}

MultiSampleSet::~MultiSampleSet()
{
    // A background load works on this object, so its request is cancelled before the layers are
    // deleted.
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->CancelLoadRequest(this, true);
    // The layers were created at run time and are deleted here, which also returns the PCM uses
    // they hold. The group itself is a member and is just detached below.
    mLayers.DeleteChildObjects(0, mLayers.GetNumChildObjects(), ChangeTypeInternal);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const int* MultiSampleSet::GetAssociatedDatabaseTypes() const
{
    return kMultiSampleSetTypes;
}

void MultiSampleSet::Store(TavuProtocolMessage::MultiSampleSet& message) const
{
    const ParameterValue name = mName.GetValue();
    // A name value that is not a string is stored as an empty name.
    message.set_name(name.IsString() ? name.GetString() : std::string());
    mLayers.Store(message.mutable_velocity_zone());
    StoreCopiedFromUuid(*message.mutable_copied_from_uuid());
}

void MultiSampleSet::Recall(const TavuProtocolMessage::MultiSampleSet& message)
{
    mName.SetValue(mName.GetParameterDescriptor()->ConvertValueFromStorage(ParameterValue(message.name())),
                   ChangeTypeInternal, false);
    mLayers.Recall(message.velocity_zone());
    RecallCopiedFromUuid(message.copied_from_uuid());
}

MultiSampleSetVelocityZone* MultiSampleSet::AddVelocityZone()
{
    // Read before the creation: the new layer goes to the end, so the old count is its index.
    const int index = mLayers.GetNumChildObjects();
    if (mLayers.CreateChildObjectsAt(-1, 1, ChangeTypeInternal) != 1)
        return nullptr;
    return mLayers.GetChild(index);
}

// Fills the set from a database row. User changes go to the base class whole; internal ones are
// sorted by record type, so that a plain multisample can be loaded as if it were a set.
bool MultiSampleSet::CopyFromDatabase(std::int64_t rowId, ChangeType changeType)
{
    if (changeType == ChangeTypeUser)
        return DatabaseObject::CopyFromDatabase(rowId, ChangeTypeUser);
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    Record record;
    if (library == nullptr || !library->ReadRecord(rowId, record))
        return false;
    switch (record.data_type())
    {
    case 3:
        return DatabaseObject::CopyFromDatabase(rowId, ChangeTypeInternal);
    // A single multisample becomes a set with one layer, which replaces the existing layers and
    // takes over the record's name.
    case 2:
    {
        const Poco::UUID uuid = library->GetUuidOfRow(rowId);
        mLayers.DeleteChildObjects(0, mLayers.GetNumChildObjects(), ChangeTypeInternal);
        if (MultiSampleSetVelocityZone* layer = AddVelocityZone())
            layer->SelectMultiSample(uuid);
        mName.SetValue(ParameterValue(record.info().name()), ChangeTypeInternal, false);
        // The database identity and its notification are skipped if the set already belongs to
        // this row.
        if (rowId != GetDatabaseRowId())
        {
            SetDatabaseUuid(uuid);
            SetDatabaseRowId(rowId);
            NotifyObjectDatabaseIdChanged();
        }
        return true;
    }
    case 1:
        return false;
    // Other record types leave the set unchanged and still count as success, unlike type 1.
    default:
        return true;
    }
}

PoolObject::Status MultiSampleSet::DoBackgroundLoad(bool* /*cancel*/)
{
    return LoadFromDatabase(GetDatabaseRowId(), true) ? StatusLoaded : StatusLoadFailed;
}

void MultiSampleSet::ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect)
{
    // A reselect passes both this test and the one in the loop, since the flags describe the
    // earlier banks and are worked out again during the reselect.
    if (!reselect && !mManagePcm)
        return;
    for (int i = 0; i < mLayers.GetNumChildObjects(); ++i)
    {
        MultiSampleSetVelocityZone* layer = mLayers.GetChild(i);
        if (layer != nullptr && (reselect || layer->ShouldManagePcmReferenceCounts()))
            layer->ActivatePcm(listener, reselect);
    }
}

// Counterpart of ActivatePcm without reselect: the same layers are visited, and each gives back
// one use.
void MultiSampleSet::DeactivatePcm()
{
    if (!mManagePcm)
        return;
    for (int i = 0; i < mLayers.GetNumChildObjects(); ++i)
    {
        MultiSampleSetVelocityZone* layer = mLayers.GetChild(i);
        if (layer != nullptr && layer->ShouldManagePcmReferenceCounts())
            layer->DeactivatePcm();
    }
}

// The flag is on as soon as one layer counts uses. Layers call this after changing their own flag,
// so the set can skip the walk through them if none does.
void MultiSampleSet::UpdateShouldManagePcmReferenceCounts()
{
    bool manage = false;
    for (int i = 0; i < mLayers.GetNumChildObjects(); ++i)
    {
        const MultiSampleSetVelocityZone* layer = mLayers.GetChild(i);
        manage = manage || (layer != nullptr && layer->ShouldManagePcmReferenceCounts());
    }
    mManagePcm = manage;
}

// The first match in layer order wins where ranges overlap: with layers 1-80 and 60-127, velocity
// 70 gets the first. Null means that no layer can play it.
MultiSampleSetVelocityZone* MultiSampleSet::GetPlayableVelocityZone(int velocity) const
{
    for (int i = 0; i < mLayers.GetNumChildObjects(); ++i)
    {
        MultiSampleSetVelocityZone* layer = mLayers.GetChild(i);
        if (layer != nullptr && layer->IsPlayableForVelocity(velocity))
            return layer;
    }
    return nullptr;
}
} // namespace Quorvane
