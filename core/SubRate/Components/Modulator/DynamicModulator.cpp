/*
 * Implements a modulator slot: its type parameter decides which modulator it holds, and source
 * selectors read the modulator's output from a sub-rate record. A common slot has one record of
 * its own and must reserve its processing cost before it runs, while a voice slot works on a
 * record inside each voice's data. The generation counter links slot and voices: a change of type
 * or enable state and the first selector bump it, and a voice whose record carries another number
 * starts that record afresh. Undoing a type change also restores the selectors that the change had
 * switched off.
 */
#include "SubRate/Components/Modulator/DynamicModulator.h"

#include "Object/SubRateTasks.h"
#include "SubRate/Components/Modulator/DynamicModulatorList.h"
#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"
#include "SubRate/Components/Modulator/KeyTrack/KeyTrack.h"
#include "SubRate/Components/Modulator/KeyTrack/NoteTable.h"
#include "SubRate/Components/Modulator/LFO/LFO.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.h"
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.h"
#include "SubRate/Components/Modulator/StepSeq/StepSeq.h"
#include "SubRate/Modulation/ModulationContext.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// Null until InstallTrackQueries is called; MayAttempt and Activate then work as if there were no
// track. The table is not owned here, so it has to outlive its use.
std::atomic<const DynamicCommonModulator::TrackQueries*> gTrackQueries{nullptr};

void SetInternal(ParameterBase& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, Object::ChangeTypeInternal, false);
}
} // namespace

// --- type descriptors --------------------------------------------------------------

constinit const ParameterDescriptorModulatorType::StorageConverter
    ParameterDescriptorModulatorType::sStorageConverter{{
        {"Off", TavuProtocolMessage::Modulator::MODULATOR_TYPE_NOT_SET},
        {"LFO", TavuProtocolMessage::Modulator::kLfo},
        {"EG", TavuProtocolMessage::Modulator::kEg},
        {"ADSR", TavuProtocolMessage::Modulator::kAdsr},
        {"Key Track", TavuProtocolMessage::Modulator::kKeyTrack},
        {"Note Table", TavuProtocolMessage::Modulator::kNoteTable},
        {"Step Sequencer", TavuProtocolMessage::Modulator::kStepSequencer},
        {"Number Generator", TavuProtocolMessage::Modulator::kNumberGenerator},
        {"Modulation Processor", TavuProtocolMessage::Modulator::kModulationProcessor},
    }};

// The row order of sStorageConverter is the order of the type list, so "Off" is 0 and "LFO" is 1.
// The table is constinit and thus ready before the static instances below read its names. A new
// type needs a row there and a case in CreateModulatorForSlot, Store and Recall.
ParameterDescriptorModulatorType::ParameterDescriptorModulatorType(const char* name)
    : FixedStringListParameterDescriptor(name, sStorageConverter.GetNames(), kNumModulatorTypes,
                                         &sStorageConverter)
{
}

const ParameterDescriptorModulatorType
    ParameterDescriptorCommonModulatorType::Instance("Common Modulator Type");
const ParameterDescriptorModulatorType
    ParameterDescriptorVoiceModulatorType::Instance("Voice Modulator Type");

// --- type change action ------------------------------------------------------------

DynamicModulatorTypeChangeAction::DynamicModulatorTypeChangeAction(Object* typeParameter, Object* holder,
                                                                   const ParameterValue& newType)
    : TypeChangeAction(typeParameter, holder, newType)
{
}

// Merges two changes of the same slot. The first one's record is kept, because it was taken before
// either change: for LFO to EG to ADSR, undo has to bring back the selectors that pointed at the
// LFO.
DynamicModulatorTypeChangeAction::DynamicModulatorTypeChangeAction(DynamicModulatorTypeChangeAction* first,
                                                                   DynamicModulatorTypeChangeAction* second)
    : TypeChangeAction(first, second), mRecorded(first->mRecorded)
{
    if (first->mRecord)
        mRecord = std::make_unique<ModulationSourceSelectorRecord>(*first->mRecord);
}

// Takes the selector record before the type changes, because the change lets RevalidateSelectors
// switch selectors to Off. A target that is not a slot fails with nothing changed.
bool DynamicModulatorTypeChangeAction::Perform()
{
    // mRecorded is tested and not mRecord, since a slot without selectors yields a null record
    // that is just as final.
    if (!mRecorded)
    {
        auto* slot = dynamic_cast<DynamicModulator*>(GetTargetObject());
        if (slot == nullptr)
            return false;
        mRecord = slot->CreateSourceSelectorRecord();
        mRecorded = true;
    }
    return TypeChangeAction::Perform();
}

bool DynamicModulatorTypeChangeAction::Undo()
{
    // The old type must be back first; until then the selectors' descriptors may reject the
    // recorded source. If this step fails, the record is kept.
    if (!TypeChangeAction::Undo())
        return false;
    bool restored = true;
    if (mRecord)
        restored = mRecord->Restore();
    // Dropped so that a redo records the selectors anew.
    mRecord.reset();
    mRecorded = false;
    return restored;
}

UndoableAction* DynamicModulatorTypeChangeAction::CreateCoalescedAction(UndoableAction* next)
{
    auto* change = dynamic_cast<DynamicModulatorTypeChangeAction*>(next);
    if (change == nullptr || change->GetPath() != GetPath())
        return nullptr;
    return new DynamicModulatorTypeChangeAction(this, change);
}

// --- the slot ------------------------------------------------------------------------

DynamicModulator::DynamicModulator(const char* name)
    : StorableServerObject(name), ModulationSource(std::string())
{
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1),
                      Enabled);
}

DynamicModulator::~DynamicModulator()
{
    // The selectors are moved to a local list first. Should setting one to Off call
    // DecrementModulatorReferenceCount, it finds mSelectors empty and returns, so neither the loop
    // nor the counter is disturbed.
    std::vector<ModulationSourceSelector*> selectors;
    {
        MutexLock<RecursiveMutex> lock(sChildListMutex);
        selectors.swap(mSelectors);
        mNumSelectors.store(0, std::memory_order_relaxed);
    }
    for (ModulationSourceSelector* selector : selectors)
        selector->SetValue(ParameterValue(ModulationSourceIds::Off), ChangeTypeInternal, false);
}

DynamicModulatorListBase* DynamicModulator::GetList() const
{
    // Null while the slot has no parent or another kind of parent; callers then use a modulo of 1,
    // an empty prefix and a count of 1.
    return dynamic_cast<DynamicModulatorListBase*>(GetParent());
}

int DynamicModulator::GetSubRateModulo() const
{
    const DynamicModulatorListBase* list = GetList();
    return list != nullptr ? list->GetSubRateModulo() : 1;
}

// Returns a new object, and ModulatorOff for Off or an unknown value, so the result is not null. A
// new modulator that keeps time needs the list's sub-rate modulo as well as the slot.
ModulatorBase* DynamicModulator::CreateModulatorForSlot(int type, bool perVoice)
{
    switch (type)
    {
    case ModulatorTypeLFO:
        return new LFO(this, GetSubRateModulo(), perVoice);
    case ModulatorTypeEG:
        return new GeneralEG(this, GetSubRateModulo(), perVoice);
    case ModulatorTypeADSR:
        return new AdsrEG(this, GetSubRateModulo(), perVoice);
    case ModulatorTypeKeyTrack:
        return new KeyTrack();
    case ModulatorTypeNoteTable:
        return new NoteTable();
    case ModulatorTypeStepSequencer:
        return new StepSeq(this, GetSubRateModulo(), perVoice);
    case ModulatorTypeNumberGenerator:
        return new NumberGenerator(this);
    case ModulatorTypeModulationProcessor:
        return new ModulationProcessor(this, GetSubRateModulo());
    default:
        return new ModulatorOff();
    }
}

// Builds prefix, abbreviation and count: with prefix "Voice", abbreviation "LFO" and two LFOs in
// the list the name is "Voice LFO 2". An empty prefix adds no leading space, and a count of 0
// still gives 1.
std::string DynamicModulator::GetDefaultName()
{
    const ModulatorBase* modulator = GetModulator();
    const int type = GetType();
    if (modulator == nullptr || type == ModulatorTypeOff)
        return "Off";
    const DynamicModulatorListBase* list = GetList();
    std::string name = list != nullptr ? list->GetNamePrefix() : "";
    if (!name.empty())
        name += ' ';
    name += modulator->GetAbbreviatedModulatorTypeName();
    const int count = list != nullptr ? list->CountModulatorsOfType(type) : 1;
    name += ' ';
    name += std::to_string(std::max(1, count));
    return name;
}

void DynamicModulator::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    DynamicModulatorHolder::HandleChildValueChanged(child, changeType);
    if (child == &GetTypeParameter())
    {
        // The bump makes sounding voices restart their records, which were filled by the previous
        // modulator. Selectors are checked before the list hears of the change, so it finds them
        // settled.
        BumpGeneration();
        RevalidateSelectors();
        NotifyList();
    }
    else if (child == &GetNameParameter())
    {
        NotifyList();
    }
    else if (child == &mEnable)
    {
        // A slot that is switched on again starts its voice records afresh and does not go on from
        // values left before the pause.
        BumpGeneration();
    }
}

void DynamicModulator::NotifyList()
{
    if (DynamicModulatorListBase* list = GetList())
        list->HandleModulatorChanged();
}

// Switches a selector to Off when its descriptor no longer accepts the value it holds. Works on a
// copy, because SetValue may lead back to DecrementModulatorReferenceCount, which erases from
// mSelectors; the copy also lets the lock go before values are set.
void DynamicModulator::RevalidateSelectors()
{
    std::vector<ModulationSourceSelector*> selectors;
    {
        MutexLock<RecursiveMutex> lock(sChildListMutex);
        selectors = mSelectors;
    }
    for (auto it = selectors.rbegin(); it != selectors.rend(); ++it)
    {
        ModulationSourceSelector* selector = *it;
        const ParameterDescriptor* descriptor = selector->GetParameterDescriptor();
        if (descriptor != nullptr && !descriptor->IsValidValue(selector->GetValue()))
            selector->SetValue(ParameterValue(ModulationSourceIds::Off), ChangeTypeInternal, false);
    }
}

int DynamicModulator::GetValueQ14(const ModulationSourceData* data) const
{
    return GetSubRateParamsForModulator(data).outputValue;
}

ModulationValue<short> DynamicModulator::GetModulationValueQ14(const ModulationSourceData* data) const
{
    const ModulatorBaseSubRateParams& record = GetSubRateParamsForModulator(data);
    return {record.outputValue, record.outputDiscontinuity};
}

bool DynamicModulator::HasValidValue(const ModulationSourceData* data) const
{
    const ModulatorBase* modulator = GetModulator();
    return modulator != nullptr && modulator->IsValid(data);
}

std::string DynamicModulator::GetModulatorName() const
{
    return const_cast<DynamicModulator*>(this)->GetNameParameter().GetNativeValue();
}

ModulationSourceCategory DynamicModulator::GetModulationSourceCategory() const
{
    const ModulatorBase* modulator = GetModulator();
    return modulator != nullptr ? modulator->GetModulationSourceCategory() : ModulationSourceCategoryOff;
}

// mNumSelectors mirrors the size of mSelectors as an atomic that can be read without the lock.
// Going from 0 to 1 bumps the generation, because an unused slot is not processed and its voice
// records are out of date.
void DynamicModulator::IncrementModulatorReferenceCount(ModulationSourceSelector* selector)
{
    MutexLock<RecursiveMutex> lock(sChildListMutex);
    mSelectors.push_back(selector);
    if (mNumSelectors.fetch_add(1, std::memory_order_relaxed) == 0)
        BumpGeneration();
}

void DynamicModulator::DecrementModulatorReferenceCount(ModulationSourceSelector* selector)
{
    MutexLock<RecursiveMutex> lock(sChildListMutex);
    auto it = std::find(mSelectors.begin(), mSelectors.end(), selector);
    // An unknown selector is ignored, so the counter stays equal to the list size.
    if (it == mSelectors.end())
        return;
    mSelectors.erase(it);
    mNumSelectors.fetch_sub(1, std::memory_order_relaxed);
}

void DynamicModulator::IncrementUsedAsBuiltInModulation()
{
    if (ModulatorBase* modulator = GetModulator())
        modulator->IncrementUsedAsBuiltInModulation();
}

void DynamicModulator::DecrementUsedAsBuiltInModulation()
{
    if (ModulatorBase* modulator = GetModulator())
        modulator->DecrementUsedAsBuiltInModulation();
}

void DynamicModulator::InitializeSubRateParams(const ModulationSourceData* data)
{
    if (const ModulatorBase* modulator = GetModulator())
        modulator->InitializeSubRateParams(GetSubRateParamsForModulator(data));
    // Marks the record as current, so the first ProcessVoiceSubRate will not start it a second
    // time. The caller therefore has to run ProcessNoteOn itself.
    MarkPrepared(data);
}

void DynamicModulator::ProcessNoteOn(const ModulationSourceData* data)
{
    ModulatorBaseSubRateParams& record = GetSubRateParamsForModulator(data);
    // A slot that is off or unused clears its outputs, so readers do not see a value left over
    // from an earlier note.
    if (IsEnabled() && IsUsed())
        GetModulator()->ProcessNoteOn(data, record);
    else
        ClearModulatorOutputs(record);
}

void DynamicModulator::ProcessSubRate(const ModulationSourceData* data)
{
    ModulatorBaseSubRateParams& record = GetSubRateParamsForModulator(data);
    if (IsEnabled() && IsUsed())
        GetModulator()->ProcessSubRate(data, record);
    else
        ClearModulatorOutputs(record);
}

void DynamicModulator::Release(const ModulationSourceData* data)
{
    if (IsEnabled() && IsUsed())
        GetModulator()->Release(data, GetSubRateParamsForModulator(data));
}

// Selectors in the list point at this slot, so the source id of the first serves for them
// together. Paths are kept and not pointers, so the record does not depend on the selector objects
// staying alive. Null when there is nothing to restore.
std::unique_ptr<ModulationSourceSelectorRecord> DynamicModulator::CreateSourceSelectorRecord() const
{
    MutexLock<RecursiveMutex> lock(sChildListMutex);
    if (mSelectors.empty())
        return nullptr;
    auto record = std::make_unique<ModulationSourceSelectorRecord>();
    record->value = mSelectors.front()->GetSourceId();
    for (const ModulationSourceSelector* selector : mSelectors)
        record->paths.push_back(selector->GetFullPath());
    return record;
}

void DynamicModulator::Store(TavuProtocolMessage::Modulator& message) const
{
    auto* self = const_cast<DynamicModulator*>(this);
    message.set_name(self->GetNameParameter().GetNativeValue());
    // The field is unsigned, so a negative key is stored as 0.
    message.set_id(static_cast<uint32_t>(std::max(0, mSearchKey)));
    mEnable.StoreParameter(message.mutable_enable());
    const ModulatorBase* modulator = GetModulator();
    // Writing a submessage also selects the modulator type case, from which Recall learns the
    // type; Off writes none and leaves it not set. The casts skip the submessage when the held
    // object does not match the type parameter.
    switch (GetType())
    {
    case ModulatorTypeLFO:
        if (auto* lfo = dynamic_cast<const LFO*>(modulator))
            lfo->Store(*message.mutable_lfo());
        break;
    case ModulatorTypeEG:
        if (auto* eg = dynamic_cast<const GeneralEG*>(modulator))
            eg->Store(*message.mutable_eg());
        break;
    case ModulatorTypeADSR:
        if (auto* adsr = dynamic_cast<const AdsrEG*>(modulator))
            adsr->Store(*message.mutable_adsr());
        break;
    case ModulatorTypeKeyTrack:
        if (auto* track = dynamic_cast<const KeyTrack*>(modulator))
            track->Store(*message.mutable_key_track());
        break;
    case ModulatorTypeNoteTable:
        if (auto* table = dynamic_cast<const NoteTable*>(modulator))
            table->Store(*message.mutable_note_table());
        break;
    case ModulatorTypeStepSequencer:
        if (auto* sequencer = dynamic_cast<const StepSeq*>(modulator))
            sequencer->Store(*message.mutable_step_sequencer());
        break;
    case ModulatorTypeNumberGenerator:
        if (auto* generator = dynamic_cast<const NumberGenerator*>(modulator))
            generator->Store(*message.mutable_number_generator());
        break;
    case ModulatorTypeModulationProcessor:
        if (auto* processor = dynamic_cast<const ModulationProcessor*>(modulator))
            processor->Store(*message.mutable_modulation_processor());
        break;
    default:
        break;
    }
}

// The order matters: the type first, since it decides which modulator takes the settings, then the
// name, so that it replaces whatever name the type change may have left, and the modulator's own
// settings last.
void DynamicModulator::Recall(const TavuProtocolMessage::Modulator& message)
{
    const ParameterValue type = GetTypeParameter().GetParameterDescriptor()->ConvertValueFromStorage(
        ParameterValue(static_cast<int32_t>(message.modulator_type_case())));
    if (type != GetTypeParameter().GetValue())
    {
        // Straight to the value: a recall of a sounding slot runs under the
        // sub-rate blocker and must not queue the change behind it.
        ParameterValue value(type);
        GetTypeParameter().SetValueInternal(value, ChangeTypeInternal);
    }
    GetNameParameter().SetValueFromStorage(ParameterValue(message.name()), false);
    // An absent enable field would read as off, so presence is tested and the slot is on by
    // default.
    if (message.has_enable())
        mEnable.RecallParameter(message.enable());
    else
        SetInternal(mEnable, ParameterValue(1));
    // Fetched only now, because the type change above can replace the object.
    ModulatorBase* modulator = GetModulator();
    switch (GetType())
    {
    case ModulatorTypeLFO:
        if (auto* lfo = dynamic_cast<LFO*>(modulator))
            lfo->Recall(message.has_lfo() ? message.lfo() : TavuProtocolMessage::LFO::default_instance());
        break;
    case ModulatorTypeEG:
        if (auto* eg = dynamic_cast<GeneralEG*>(modulator))
            eg->Recall(message.has_eg() ? message.eg() : TavuProtocolMessage::EG::default_instance());
        break;
    case ModulatorTypeADSR:
        if (auto* adsr = dynamic_cast<AdsrEG*>(modulator))
            adsr->Recall(message.has_adsr() ? message.adsr() : TavuProtocolMessage::ADSR::default_instance());
        break;
    case ModulatorTypeKeyTrack:
        if (auto* track = dynamic_cast<KeyTrack*>(modulator))
            track->Recall(message.has_key_track() ? message.key_track()
                                                  : TavuProtocolMessage::KeyTrack::default_instance());
        break;
    case ModulatorTypeNoteTable:
        if (auto* table = dynamic_cast<NoteTable*>(modulator))
            table->Recall(message.has_note_table() ? message.note_table()
                                                   : TavuProtocolMessage::NoteTable::default_instance());
        break;
    case ModulatorTypeStepSequencer:
        if (auto* sequencer = dynamic_cast<StepSeq*>(modulator))
            sequencer->Recall(message.has_step_sequencer()
                                  ? message.step_sequencer()
                                  : TavuProtocolMessage::StepSeq::default_instance());
        break;
    case ModulatorTypeNumberGenerator:
        if (auto* generator = dynamic_cast<NumberGenerator*>(modulator))
            generator->Recall(message.has_number_generator()
                                  ? message.number_generator()
                                  : TavuProtocolMessage::NumberGenerator::default_instance());
        break;
    case ModulatorTypeModulationProcessor:
        if (auto* processor = dynamic_cast<ModulationProcessor*>(modulator))
            processor->Recall(message.has_modulation_processor()
                                  ? message.modulation_processor()
                                  : TavuProtocolMessage::ModulationProcessor::default_instance());
        break;
    default:
        break;
    }
}

// --- common slot ---------------------------------------------------------------------

void DynamicCommonModulator::InstallTrackQueries(const TrackQueries* queries)
{
    // Pairs with the acquire loads in MayAttempt and Activate, so a thread that sees the pointer
    // also sees the filled table.
    gTrackQueries.store(queries, std::memory_order_release);
}

DynamicCommonModulator::DynamicCommonModulator(const char* name, ModulationContext* /*context*/,
                                               const CommonModulatorList* list)
    : DynamicModulator(name), mList(list), mFixedCost("DynamicCommonModulator")
{
    SetActivationState(Inactive);
    // Done here and not in the base constructor, from which virtual calls would not reach this
    // class. The value 0 is "Off".
    InitializeType(&ParameterDescriptorCommonModulatorType::Instance, ParameterValue(0));
}

DynamicCommonModulator::~DynamicCommonModulator()
{
    // Gives back any cost still held; a virtual call from the base destructor would no longer
    // reach this class.
    Deactivate();
}

const ModulationSourceData* DynamicCommonModulator::GetActivationData() const
{
    return mList != nullptr ? mList->GetActivationData() : nullptr;
}

Cost DynamicCommonModulator::GetFixedCost() const
{
    const ModulatorBase* modulator = GetModulator();
    return Cost{0, modulator != nullptr ? modulator->GetSubRateCost() : 0};
}

Cost DynamicCommonModulator::GetHeldFixedCost() const
{
    return mFixedCost.GetState() == FixedCostAllocationTracker::None ? Cost::Zero : mFixedCost.GetCost();
}

// Asks whether the track may start before a reservation is tried, so a slot on a refused track
// does not fail in Activate at each sub-rate step. Without sounding data, queries or a track the
// attempt goes ahead.
bool DynamicCommonModulator::MayAttempt(const ModulationSourceData* data) const
{
    const TrackQueries* queries = gTrackQueries.load(std::memory_order_acquire);
    SoundingTrackData* sounding = data != nullptr ? data->GetSoundingTrackData() : nullptr;
    if (sounding == nullptr || queries == nullptr)
        return true;
    const Track* track = queries->trackOf(*sounding);
    return track == nullptr || queries->canStart(*track);
}

// Reserves the cost and starts the activation. True means no failure, not that the slot is active:
// it is also returned for a disabled slot and for one already started.
bool DynamicCommonModulator::Activate()
{
    if (!IsEnabled() || GetActivationState() != Inactive)
        return true;
    bool wait = false;
    if (mFixedCost.ReserveFixedCost(GetFixedCost(), &wait))
    {
        HandleActivationCompletion(wait);
        return true;
    }
    const TrackQueries* queries = gTrackQueries.load(std::memory_order_acquire);
    const ModulationSourceData* data = GetActivationData();
    SoundingTrackData* sounding = data != nullptr ? data->GetSoundingTrackData() : nullptr;
    Track* track = sounding != nullptr && queries != nullptr ? queries->trackOf(*sounding) : nullptr;
    // With a track the whole track is disabled and the slot's Enable is not touched here.
    if (track != nullptr)
    {
        queries->disableForResources(*track, kInsufficientCostReason);
    }
    else
    {
        // Without a track Enable goes off, which stops ProcessSubRate from trying again at each
        // step. HandleChildValueChanged skips Deactivate for an Inactive slot, hence the call
        // below.
        GetEnable().SetValue(ParameterValue(0), ChangeTypeInternal, false);
        Deactivate();
    }
    return false;
}

void DynamicCommonModulator::CompleteActivation()
{
    // The reservation becomes an allocation before the modulator starts on mRecord.
    if (mFixedCost.GetState() == FixedCostAllocationTracker::Reserved)
        mFixedCost.AllocateFixedCost();
    if (const ModulatorBase* modulator = GetModulator())
        modulator->InitializeCommon(GetActivationData(), mRecord);
}

// Also runs on a slot that is already Inactive, as after a failed Activate. Clearing mRecord keeps
// the last output from being read on.
void DynamicCommonModulator::Deactivate()
{
    ClearModulatorOutputs(mRecord);
    mFixedCost.FreeFixedCost();
    SetActivationState(Inactive);
    SetDeactivationRequested(false);
}

void DynamicCommonModulator::AboutToDeleteOldObject(ModulatorBase* /*old*/)
{
    // The cost held is that of the old modulator, so it is released before the exchange. The next
    // ProcessSubRate finds the slot Inactive and can reserve for the new one.
    Deactivate();
}

void DynamicCommonModulator::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    DynamicModulator::HandleChildValueChanged(child, changeType);
    // Only switching off is handled here; after switching on, ProcessSubRate activates the slot.
    if (child == &GetEnable() && !IsEnabled() && mList != nullptr && mList->IsActive() &&
        GetActivationState() != Inactive)
        Deactivate();
}

void DynamicCommonModulator::ProcessSubRate(const ModulationSourceData* data)
{
    // Separate tests and not else branches, so a slot whose activation completes at once is
    // processed in the same call.
    if (GetActivationState() == Activating)
        ProcessActivationState();
    if (GetActivationState() == Inactive && IsEnabled() && MayAttempt(data))
        Activate();
    if (GetActivationState() == Active)
        DynamicModulator::ProcessSubRate(data);
}

// --- voice slot ----------------------------------------------------------------------

DynamicVoiceModulator::DynamicVoiceModulator(const char* name, ModulationContext* /*context*/)
    : DynamicModulator(name)
{
    InitializeType(&ParameterDescriptorVoiceModulatorType::Instance, ParameterValue(0));
}

DynamicVoiceModulator::~DynamicVoiceModulator() = default;

// Keys count from 1, so key 1 is records[0]. Without voice records or with a key out of range the
// caller gets mScratch, so there is a record to refer to, but it is shared and belongs to no
// voice.
ModulatorBaseSubRateParams&
DynamicVoiceModulator::GetSubRateParamsForModulator(const ModulationSourceData* data) const
{
    const int key = GetSearchKey();
    VoiceModulatorSubRateParams* records = data != nullptr ? data->GetVoiceModulatorSubRateParams() : nullptr;
    if (records == nullptr || key < 1 || key > kNumVoiceModulators)
        return mScratch;
    return records->records[key - 1];
}

void DynamicVoiceModulator::MarkPrepared(const ModulationSourceData* data)
{
    const int key = GetSearchKey();
    VoiceModulatorSubRateParams* records = data != nullptr ? data->GetVoiceModulatorSubRateParams() : nullptr;
    if (records != nullptr && key >= 1 && key <= kNumVoiceModulators)
        records->generations[key - 1] = GetGeneration();
}

void DynamicVoiceModulator::ProcessVoiceSubRate(const ModulationSourceData* voice)
{
    const int key = GetSearchKey();
    VoiceModulatorSubRateParams* records =
        voice != nullptr ? voice->GetVoiceModulatorSubRateParams() : nullptr;
    if (records == nullptr || key < 1 || key > kNumVoiceModulators)
        return;
    ModulatorBaseSubRateParams& record = records->records[key - 1];
    if (!IsEnabled() || !IsUsed())
    {
        // The stored generation stays as it is; switching on or gaining a first selector bumps the
        // slot's number, so the record restarts then.
        ClearModulatorOutputs(record);
        return;
    }
    const ModulatorBase* modulator = GetModulator();
    // Read once: if the slot changes during the restart, the older number is stored and the next
    // step starts the record again.
    const uint32_t generation = GetGeneration();
    // With 4 in the record and 5 in the slot, the record is initialised, given its note-on, marked
    // 5 and then processed in the same call, so the new modulator does not wait a step for its
    // output.
    if (records->generations[key - 1] != generation)
    {
        // Changed while this voice sounds: start the record as at note-on.
        modulator->InitializeSubRateParams(record);
        modulator->ProcessNoteOn(voice, record);
        records->generations[key - 1] = generation;
    }
    modulator->ProcessSubRate(voice, record);
}
} // namespace Quorvane
