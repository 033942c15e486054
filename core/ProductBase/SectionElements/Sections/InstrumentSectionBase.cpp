/*
 * Keeps the category, variation and running number of an instrument section in step with the
 * program in its track. A changed category or variation is stored as the pending pair and arms a
 * timer; when that fires, the pair is resolved to a database row on the sub-rate thread and copied
 * into the track's program container. In the other direction, UpdateTrackChild looks up the loaded
 * program's row in the sound lists and writes the parameters from it. Depth counters and a recall
 * flag mark the section's own writes, so that the change handlers do not answer them with another
 * load.
 */
#include "ProductBase/SectionElements/Sections/InstrumentSectionBase.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/Program.h"
#include "Bank/Track.h"
#include "Object/SoundList.h"
#include "Object/SoundLists.h"

#include <charconv>

namespace Quorvane::ProductSectionElements
{
ConsecutiveVariationNumberDescriptor::ConsecutiveVariationNumberDescriptor()
    : IntParameterDescriptor("Consecutive Variation Number")
{
}

// Numbers are stored from 0 and shown from 1, so 0 reads "1" and 41 reads "42". The stored value
// -1 stands for no number.
std::string ConsecutiveVariationNumberDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return "1";
    const int n = value.GetInt32();
    // Widened before the addition, so that the largest 32-bit value does not overflow.
    return n == -1 ? "---" : std::to_string(static_cast<long long>(n) + 1);
}

// Reverses ConvertValueToText: "42" gives 41. Text that does not start with a positive number,
// such as "---", "0" or "-5", gives -1 before the final clipping. Characters after the digits are
// ignored, so "12 abc" gives 11.
ParameterValue ConsecutiveVariationNumberDescriptor::ConvertTextToValue(const std::string& text) const
{
    // std::from_chars does not skip leading blanks itself.
    std::size_t start = text.find_first_not_of(" \t");
    long long n = 0;
    int result = -1;
    if (start != std::string::npos)
    {
        const char* first = text.data() + start;
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), n);
        // A number beyond 32 bits clips like any other too large a number.
        if (error == std::errc::result_out_of_range)
            result = first[0] == '-' ? -1 : GetMaxValue();
        else if (error == std::errc() && end != first && n > 0)
            result = static_cast<int>(std::min<long long>(n - 1, GetMaxValue()));
    }
    return ParameterValue(ClipInt(result));
}

void InstrumentSectionBase::VariationChangeSharedThreadTimer::TimerCallback()
{
    // Makes the timer one-shot: one arming leads to one processing of the pending pair.
    StopTimerInternal(false);
    mSection->VariationChangeProcess();
}

// Remembers one variation per category from 0 to highestCategory, so 5 gives six slots. The lower
// bound of 0 keeps a negative argument from turning into a huge unsigned size.
InstrumentSectionBase::InstrumentSectionBase(int trackIndex, const char* name, int highestCategory,
                                             int initialLastVariation)
    : SectionListenTrackChangeBase(trackIndex, name, true),
      mLastVariation(static_cast<std::size_t>(std::max(highestCategory + 1, 0)), initialLastVariation)
{
}

InstrumentSectionBase::~InstrumentSectionBase()
{
    // The timers stop before anything else goes, since their callbacks work on this section. The
    // exchange below takes the watched descriptor out, so one that has already reported its
    // deletion is not touched.
    StopInstrumentTimers();
    StopSectionTimers();
    if (const ParameterDescriptor* watched = mWatchedDescriptor.exchange(nullptr))
        watched->RemoveDescriptorListener(this);
}

void InstrumentSectionBase::StopInstrumentTimers()
{
    mVariationTimer.StopTimer();
}

void InstrumentSectionBase::Initialize(SoundLists& lists, int firstLow, int firstHigh, int secondLow,
                                       int secondHigh, const char* categoryName,
                                       const ParameterDescriptor* categoryDescriptor)
{
    RegisterParameter(mCategory, categoryName, categoryDescriptor, ParameterValue(0), Enabled);
    // Must be set before GetList and RecomputeNumberMaximum are called, as both read the lists
    // through it. Without a first list the variation gets the dummy descriptor and nothing is
    // watched.
    mSoundLists = &lists;
    SoundList* first = GetList(0);
    const ParameterDescriptor* selector = first != nullptr ? &first->GetItems().GetSelectorDescriptor()
                                                           : &IntParameterDescriptor::sDummyInstance.Get();
    RegisterParameter(mPresetVariation, "Preset Variation", selector, ParameterValue(0), Enabled);
    WatchDescriptor(first != nullptr ? selector : nullptr);
    RecomputeNumberMaximum();
    RegisterParameter(mVariationNumber, "Variation Number", &mNumberDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mVariationName, "Variation Name", &NameStringParameterDescriptor::Instance.Get(),
                      ParameterValue(std::string()), Disabled);
    RegisterParameter(mBeforePerformanceVariationNumber, "Before Performance Variation Number",
                      &mNumberDescriptor, ParameterValue(0), Disabled);
    RegisterParameter(mBeforePerformanceVariationName, "Before Performance Variation Name",
                      &NameStringParameterDescriptor::Instance.Get(), ParameterValue(std::string()),
                      Disabled);
    // The ranges have to be in place before UpdateTrackList, because the category handlers test
    // against them.
    mFirstLow = firstLow;
    mFirstHigh = firstHigh;
    mSecondLow = secondLow;
    mSecondHigh = secondHigh;
    mSecondRangeCategory = secondLow;
    AdditionalInitialize();
    UpdateTrackList();
}

// Gives null for a category outside the lists or before Initialize; callers use that to end a walk
// or to skip their work.
SoundList* InstrumentSectionBase::GetList(int category) const
{
    if (mSoundLists == nullptr || category < 0 || category >= mSoundLists->GetNumChildObjects())
        return nullptr;
    return mSoundLists->GetChild(category);
}

int InstrumentSectionBase::GetNumLists() const
{
    return mSoundLists != nullptr ? mSoundLists->GetNumChildObjects() : 0;
}

int InstrumentSectionBase::GetLastVariation(int category) const
{
    return category >= 0 && category < static_cast<int>(mLastVariation.size())
               ? mLastVariation[static_cast<std::size_t>(category)]
               : 0;
}

// Marks a write as the section's own. The child handlers below ignore the change type, so it is
// the depth counters and the recall flag that hold them back.
void InstrumentSectionBase::SetInternal(ParameterBase& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, ChangeTypeInternal, false);
}

// The running number counts through all lists in order: lists of 10, 20 and 5 items give a maximum
// of 34. With no items the maximum is -1, the value for no number.
void InstrumentSectionBase::RecomputeNumberMaximum()
{
    int total = 0;
    for (int i = 0; i < GetNumLists(); ++i)
        total += GetList(i)->GetNumItems();
    mNumberDescriptor.SetMaxValue(total - 1);
    mNumberDescriptor.NotifyDescriptorChanged();
}

// Watches one descriptor at a time. The new pointer is stored before the listener moves, so a late
// notification from the old descriptor no longer matches and is ignored. Returning early for the
// same descriptor avoids registering twice.
void InstrumentSectionBase::WatchDescriptor(const ParameterDescriptor* descriptor)
{
    const ParameterDescriptor* old = mWatchedDescriptor.exchange(descriptor);
    if (old == descriptor)
        return;
    if (old != nullptr)
        old->RemoveDescriptorListener(this);
    if (descriptor != nullptr)
        descriptor->AddDescriptorListener(this);
}

std::string InstrumentSectionBase::TextOfVariation(int category, int variation) const
{
    SoundList* list = GetList(category);
    return list != nullptr
               ? list->GetItems().GetSelectorDescriptor().ConvertValueToText(ParameterValue(variation))
               : std::string();
}

Track* InstrumentSectionBase::GetTrack() const
{
    return GetTrackType() == TrackTypeInstrument ? GetCurrentTrack() : nullptr;
}

ProgramContainer* InstrumentSectionBase::GetProgramContainer() const
{
    auto* track = dynamic_cast<InstrumentTrack*>(GetTrack());
    return track != nullptr ? &track->GetProgramContainer() : nullptr;
}

std::shared_ptr<Program> InstrumentSectionBase::GetProgram() const
{
    ProgramContainer* container = GetProgramContainer();
    return container != nullptr ? container->GetProgram() : nullptr;
}

bool InstrumentSectionBase::IsActive() const
{
    Track* track = GetTrack();
    return track != nullptr && track->CanEnable() && track->GetEnableKeyboard().GetInt() == 1 &&
           track->GetEnable().GetInt() == 1;
}

void InstrumentSectionBase::HandlePitchWheelMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    if (Track* track = GetTrack())
        track->HandleMidiMessage(device, message);
}

// The text of a variation can change while its index stays the same, so the name is converted
// again from the current value.
void InstrumentSectionBase::ParameterDescriptorChanged(const ParameterDescriptor* descriptor)
{
    if (descriptor != nullptr && descriptor == mWatchedDescriptor.load(std::memory_order_acquire))
        SetInternal(mVariationName,
                    ParameterValue(descriptor->ConvertValueToText(mPresetVariation.GetValue())));
}

void InstrumentSectionBase::ParameterDescriptorDeleted(const ParameterDescriptor* descriptor)
{
    // Clears the pointer only if it still names the deleted descriptor; a watch that has meanwhile
    // moved on is kept.
    const ParameterDescriptor* expected = descriptor;
    mWatchedDescriptor.compare_exchange_strong(expected, nullptr);
}

// Adds the sizes of the lists before the category: with lists of 10 and 20 items, category 1 and
// index 3 give 13.
int InstrumentSectionBase::CalculateVariationNumber(int category, int index) const
{
    int number = index;
    for (int i = 0; i < category && i < GetNumLists(); ++i)
        number += GetList(i)->GetNumItems();
    return number;
}

void InstrumentSectionBase::UpdateVariationNumber(int category, int index)
{
    // Keeps SubHandleChildValueChanged from taking this write for a number chosen by the user and
    // converting it back into a category and variation.
    DepthScope updating(mNumberUpdateDepth);
    RecomputeNumberMaximum();
    SetInternal(mVariationNumber, ParameterValue(CalculateVariationNumber(category, index)));
}

void InstrumentSectionBase::UpdateVariationDescriptor(int category)
{
    SoundList* list = GetList(category);
    if (list == nullptr)
        return;
    // Swapping the descriptor may report a change of the variation; while this depth is held, such
    // a report does not arm the timer.
    DepthScope updating(mDescriptorUpdateDepth);
    const ParameterDescriptor* selector = &list->GetItems().GetSelectorDescriptor();
    mPresetVariation.SetParameterDescriptor(selector);
    WatchDescriptor(selector);
}

void InstrumentSectionBase::SetVariationAndDesc(int category, int variation)
{
    // The descriptor goes first, because the variation is an index into the new category's list.
    UpdateVariationDescriptor(category);
    SetInternal(mPresetVariation, ParameterValue(variation));
}

void InstrumentSectionBase::SetCategoryAndVariationSameTime(int category, int variation)
{
    SetInternal(mCategory, ParameterValue(category));
    SetVariationAndDesc(category, variation);
}

void InstrumentSectionBase::SetLastSelectedVariation(int category, int variation)
{
    // During these steps category and variation may not belong together yet, so the pair must not
    // be remembered.
    if (mProgramChangeDepth.load() != 0 || mConversionDepth.load() != 0 || mCategoryChangeDepth.load() != 0)
        return;
    // While the timer runs, the pending pair is the latest selection and replaces the arguments.
    if (mVariationTimer.IsTimerRunning())
    {
        category = mPendingCategory.load();
        variation = mPendingVariation.load();
    }
    if (category < 0 || category >= static_cast<int>(mLastVariation.size()))
        return;
    mLastRememberedCategory = category;
    mLastVariation[static_cast<std::size_t>(category)] = variation;
    if (InSecondRange(category))
        mSecondRangeCategory = category;
}

// Takes list sizes off the number until the rest fits: with lists of 10, 20 and 5 items, 13
// becomes category 1, variation 3.
void InstrumentSectionBase::ConvertVarNumberToCategoryAndVar()
{
    int n = mVariationNumber.GetInt();
    const int highest = mCategory.GetParameterDescriptor()->GetMaxValue();
    int i = 0;
    for (;; ++i)
    {
        if (i > highest || GetList(i) == nullptr)
        {
            i = 0;
            break;
        }
        const int count = GetList(i)->GetNumItems();
        if (n < count)
            break;
        n -= count;
    }
    const int c = mCategory.GetInt();
    const int size = static_cast<int>(mLastVariation.size());
    auto reset = [this, size](int from, int to)
    {
        for (int k = std::max(from, 0); k <= to && k < size; ++k)
            mLastVariation[static_cast<std::size_t>(k)] = 0;
    };
    // Forgets the remembered variations between the old and the new category, leaving the new one
    // alone: going from 4 to 1 clears 2 to 4, going from 1 to 4 clears 1 to 3.
    if (i < c)
        reset(i + 1, c);
    else if (i > c)
        reset(c, i - 1);
    // Stepping back from the second range into the first makes the next entry into the second
    // range start at its lowest category.
    if (InFirstRange(i) && InSecondRange(c))
        mSecondRangeCategory = mSecondLow;
    // Stops the category write from storing a last selection or jumping to the remembered
    // second-range category. SubHandleChildValueChanged does not test this depth, so the writes
    // can still arm the timer.
    DepthScope converting(mConversionDepth);
    SetInternal(mCategory, ParameterValue(i));
    UpdateVariationDescriptor(i);
    SetInternal(mPresetVariation, ParameterValue(n));
}

void InstrumentSectionBase::StartVariationTimer()
{
    // Each arming gets its own generation: from 7, both counters become 8. A change that was
    // waiting with an older number no longer matches and is dropped.
    mVariationArmed.store(mVariationGeneration.fetch_add(1) + 1);
    mVariationTimer.StartTimer(mVariationChangeDelay);
}

void InstrumentSectionBase::CancelVariationChange()
{
    // Stopping the timer cannot recall a change already handed to the sub-rate thread; the new
    // generation makes that one outdated.
    mVariationGeneration.fetch_add(1);
    mVariationTimer.StopTimerInternal(false);
}

void InstrumentSectionBase::VariationChangeProcess()
{
    // Read before the hand-over and compared again on the sub-rate thread, so a cancel or a newer
    // arming in between wins.
    const unsigned armed = mVariationArmed.load();
    QDMServer* server = QDMServer::GetInstance();
    if (server == nullptr)
        return;
    PerformanceSelect& selector = server->GetCurrentPerformance();
    if (selector.GetSelect().GetNativeValue() == 0)
        return;
    RunOnSubRate(
        [this, armed, &selector]
        {
            if (mVariationGeneration.load() == armed && selector.GetPerformance() != nullptr)
                RunProgramChange();
        });
}

// Loads the pending pair. Number and name are updated even if there is no container or no such
// item; a missing item gives row 0, and then nothing is copied.
void InstrumentSectionBase::RunProgramChange()
{
    DepthScope changing(mProgramChangeDepth);
    const int category = mPendingCategory.load();
    const int variation = mPendingVariation.load();
    SoundList* list = GetList(category);
    SoundListBase::Item* item = list != nullptr ? list->GetItem(variation) : nullptr;
    const long long row = item != nullptr ? item->GetRowId() : 0;
    UpdateVariationNumber(category, variation);
    SetInternal(mVariationName, ParameterValue(TextOfVariation(category, variation)));
    ProgramContainer* container = GetProgramContainer();
    if (container == nullptr)
    {
        DoBeforeVariationChangePushed(false);
        return;
    }
    const std::shared_ptr<Program> program = container->GetProgram();
    const long long copied = program != nullptr ? program->GetCopiedFromDatabaseRowId() : 0;
    // Tells the hook whether the chosen row differs from the one the program was copied from. The
    // copy below does not depend on this, so choosing the same sound again reloads it.
    DoBeforeVariationChangePushed(row != copied);
    if (row != 0)
        container->CopyFromDatabase(row, ChangeTypeUser);
}

// Finds the running number of a row: index 3 in the second list, after a first list of 10, gives
// 13. A row in none of the lists gives -1, while the name is written as passed.
void InstrumentSectionBase::UpdateBeforePerformanceProgramNumber(long long row, std::string& name)
{
    int number = -1;
    int before = 0;
    for (int i = 0; i < GetNumLists() && number < 0; ++i)
    {
        const int index = GetList(i)->GetIndexOfRowId(row);
        if (index >= 0)
            number = before + index;
        before += GetList(i)->GetNumItems();
    }
    SetInternal(mBeforePerformanceVariationNumber, ParameterValue(number));
    SetInternal(mBeforePerformanceVariationName, ParameterValue(name));
}

void InstrumentSectionBase::UpdateTrackChildImmediately()
{
    ProgramChanged(GetProgram().get());
}

// Shows the track's program: "None" without one, its own name and no number if it has no database
// row, otherwise its place in the lists.
void InstrumentSectionBase::UpdateTrackChild()
{
    SubUpdateTrackChild();
    const std::shared_ptr<Program> program = GetProgram();
    if (program == nullptr)
    {
        SetInternal(mVariationNumber, ParameterValue(-1));
        SetInternal(mVariationName, ParameterValue(std::string("None")));
    }
    else if (const long long row = program->GetCopiedFromDatabaseRowId(); row == 0)
    {
        SetInternal(mVariationNumber, ParameterValue(-1));
        SetInternal(mVariationName, ParameterValue(program->GetNameParameter().GetNativeValue()));
    }
    else
    {
        // The first list that holds the row wins. If none does, category 0 and variation -1 are
        // set, and the program's own name is shown.
        int j = 0;
        int i = -1;
        for (int k = 0; k < GetNumLists(); ++k)
        {
            const int index = GetList(k)->GetIndexOfRowId(row);
            if (index >= 0)
            {
                j = k;
                i = index;
                break;
            }
        }
        // On the sub-rate thread already: these run at once.
        RunOnSubRate([this] { SetLastSelectedVariation(mCategory.GetInt(), mPresetVariation.GetInt()); });
        // Set only after the old selection has been remembered. With the flag up, the handlers
        // neither replace the variation by the remembered one nor arm the timer, which would load
        // the program just being shown.
        UpdateScope recalling(mRecallFlag);
        RunOnSubRate([this, j, i] { SetCategoryAndVariationSameTime(j, i); });
        if (i < 0)
        {
            SetInternal(mVariationNumber, ParameterValue(-1));
            SetInternal(mVariationName, ParameterValue(program->GetNameParameter().GetNativeValue()));
        }
        else
        {
            UpdateVariationNumber(j, i);
            SetInternal(mVariationName, ParameterValue(TextOfVariation(j, i)));
        }
    }
    // Fills in only the pending halves that are still unset. A later change stores just the half
    // that changed, so the other must already be valid.
    if (mFirstUpdate.exchange(false))
    {
        if (mPendingCategory.load() < 0)
            mPendingCategory.store(mCategory.GetInt());
        if (mPendingVariation.load() < 0)
            mPendingVariation.store(mPresetVariation.GetInt());
    }
    ProgramChanged(program.get());
    DoAfterVariationChangeFinished();
}

// Drops a change chosen before the track list is updated and marks both pending halves as unset,
// for the next UpdateTrackChild to fill.
void InstrumentSectionBase::DoBeforeUpdateTrackList()
{
    CancelVariationChange();
    mPendingCategory.store(-1);
    mPendingVariation.store(-1);
    mFirstUpdate.store(true);
}

void InstrumentSectionBase::SubHandleChildValueAboutToChange(Object* child, ParameterValue& /*value*/)
{
    if (child != &mCategory || mCategoryChangeDepth.load() != 0)
        return;
    // Has to happen before the change, while mCategory still holds the category that the variation
    // belongs to.
    RunOnSubRate([this] { SetLastSelectedVariation(mCategory.GetInt(), mPresetVariation.GetInt()); });
}

// Follows a new category with the variation last used there. Entering the second range from the
// first goes to the category last used in it: with ranges 0 to 3 and 4 to 7 and 6 remembered,
// choosing 5 from 2 leads to 6.
void InstrumentSectionBase::SubHandleChildValueChangedDoAlways(Object* child, ChangeType /*changeType*/)
{
    if (child != &mCategory || mCategoryChangeDepth.load() != 0)
        return;
    const int b = mCategory.GetInt();
    int d = b;
    if (mProgramChangeDepth.load() == 0 && mConversionDepth.load() == 0 &&
        InFirstRange(mLastRememberedCategory) && InSecondRange(b))
        d = mSecondRangeCategory;
    // In a recall both values come from the loaded program, so the remembered variation must not
    // replace them.
    if (mRecallFlag.load())
        return;
    // The writes below may change the category again; this depth keeps the handlers from reacting
    // to them.
    DepthScope changing(mCategoryChangeDepth);
    const int last = GetLastVariation(d);
    if (d == b)
        RunOnSubRate([this, d, last] { SetVariationAndDesc(d, last); });
    else
        RunOnSubRate([this, d, last] { SetCategoryAndVariationSameTime(d, last); });
    mPendingCategory.store(d);
    mPendingVariation.store(last);
}

void InstrumentSectionBase::SubHandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (mRecallFlag.load() || mCategoryChangeDepth.load() != 0)
        return;
    if (child == &mCategory || child == &mPresetVariation)
    {
        // These writes follow a load or a descriptor swap and must not start another load.
        if (mProgramChangeDepth.load() != 0 || mDescriptorUpdateDepth.load() != 0)
            return;
        VariationSelectMessage();
        StopTrackChildTimer();
        DoBeforeVariationChangeTimerStart();
        // The pending value is stored before the timer starts, so the callback finds the new
        // selection.
        if (child == &mCategory)
            mPendingCategory.store(mCategory.GetInt());
        else
            mPendingVariation.store(mPresetVariation.GetInt());
        StartVariationTimer();
        return;
    }
    // Only a number set from outside is converted; those written by RunProgramChange and
    // UpdateVariationNumber already match the category and variation.
    if (child == &mVariationNumber && mProgramChangeDepth.load() == 0 && mNumberUpdateDepth.load() == 0)
        RunOnSubRate([this] { ConvertVarNumberToCategoryAndVar(); });
}
} // namespace Quorvane::ProductSectionElements
