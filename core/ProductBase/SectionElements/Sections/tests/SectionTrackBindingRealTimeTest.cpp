#include "ProductBase/SectionElements/Sections/SectionListenTrackChangeBase.h"

#include "HeapCallCounter.h"
#include "SectionPerformanceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

// Paced by the wall clock: the selector's debounce, the 300 ms rebinding
// and the DSP stand-in's ticks that drive the sub-rate thread.
namespace Quorvane::SectionTest
{
namespace
{
using ProductSectionElements::SectionListenTrackChangeBase;
using Clock = std::chrono::steady_clock;

// Counts the hooks the binding runs.
class CountingSection : public SectionListenTrackChangeBase
{
  public:
    explicit CountingSection(int index) : SectionListenTrackChangeBase(index, "Counting", true) {}
    ~CountingSection() override { StopSectionTimers(); }

    std::atomic<int> updates{0};
    std::atomic<int> beforeListUpdates{0};
    std::atomic<int> enabledRecalls{0};
    std::atomic<int> disabledRecalls{0};
    std::atomic<int> trackEnables{0};
    std::atomic<int> lastTrackEnable{-1};
    std::atomic<Clock::time_point> lastUpdate{};

  protected:
    void SubUpdateTrack() override
    {
        lastUpdate.store(Clock::now());
        ++updates;
    }
    void DoBeforeUpdateTrackList() override { ++beforeListUpdates; }
    void DoBeforeRecallSectionEnable() override { ++enabledRecalls; }
    void DoAfterRecallSectionDisable() override { ++disabledRecalls; }
    void SubSetTrackEnable(bool enable) override
    {
        lastTrackEnable = enable ? 1 : 0;
        ++trackEnables;
    }
};

// Counts the heap calls of its rebinding to a chosen performance in the
// slice: from the selector's notice to the recall of the track's children.
class RebindCountingSection : public SectionListenTrackChangeBase
{
  public:
    explicit RebindCountingSection(int index) : SectionListenTrackChangeBase(index, "Rebind Counting", true)
    {
    }
    ~RebindCountingSection() override { StopSectionTimers(); }

    std::atomic<int> rebinds{0};
    std::atomic<long> heapCalls{0};

  protected:
    void DoBeforeUpdateTrackList() override
    {
        counting = true;
        Testing::StartCountingHeapCalls();
    }
    void UpdateTrackChild() override
    {
        if (!counting)
            return;
        heapCalls += Testing::StopCountingHeapCalls();
        counting = false;
        ++rebinds;
    }

  private:
    // Sub-rate thread only.
    bool counting = false;
};

class SectionTrackBindingTest : public SectionPerformanceTest
{
  protected:
    HungSection<CountingSection> Bind(int index)
    {
        HungSection<CountingSection> section = Hang<CountingSection>(index);
        section->UpdateTrackList();
        return section;
    }
    // One user action, as one client request makes it.
    void SetUser(Object& object, int value)
    {
        if (Performance* performance = Held())
            performance->GetPerformanceUndoManager().BeginNewTransaction("");
        object.SetValue(ParameterValue(value), Object::ChangeTypeUser, false);
        OnSubRate([] {});
    }
    void SetInternal(Object& object, int value)
    {
        OnSubRate([&] { object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false); });
        OnSubRate([] {}); // an asynchronous value lands in a task of its own
    }
};

TEST_F(SectionTrackBindingTest, MirrorsEnableAndVolumeAndWritesOnlyTheUsersChanges)
{
    const int64_t row = WritePerformance("Three", {TrackTypeInstrument, TrackTypeInstrument, TrackTypeAux});
    Select(row);
    ASSERT_TRUE(Holds(row));
    Performance* performance = Held();
    Track* track = TrackOf(performance, 1);
    SetInternal(track->GetOutput().GetVolume(), -60);
    ASSERT_EQ(track->GetEnable().GetInt(), 1);

    auto section = Bind(1);
    EXPECT_EQ(section->GetCurrentTrack(), track);
    EXPECT_EQ(section->GetTrackType(), TrackTypeInstrument);
    EXPECT_EQ(section->GetSectionVolume().GetInt(), -60) << "copied while binding";
    EXPECT_EQ(section->GetSectionOnOff().GetInt(), 1);
    EXPECT_EQ(section->enabledRecalls, 1);
    EXPECT_EQ(UndoSteps(performance), 0) << "the copy is never written back";

    SetInternal(track->GetOutput().GetVolume(), -200);
    EXPECT_EQ(section->GetSectionVolume().GetInt(), -200);
    SetUser(section->GetSectionVolume(), -330);
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), -330);
    EXPECT_EQ(UndoSteps(performance), 1);

    // A louder track than the section can show keeps its level.
    SetInternal(track->GetOutput().GetVolume(), 30);
    EXPECT_EQ(section->GetSectionVolume().GetInt(), 0);
    EXPECT_EQ(track->GetOutput().GetVolume().GetInt(), 30);
    EXPECT_EQ(UndoSteps(performance), 1);

    SetUser(section->GetSectionOnOff(), 0);
    EXPECT_EQ(track->GetEnable().GetInt(), 0);
    EXPECT_EQ(section->GetSectionOnOff().GetInt(), 0) << "the echo from the track";
    EXPECT_EQ(section->lastTrackEnable, 0);
    EXPECT_EQ(UndoSteps(performance), 2) << "one entry, nothing written back";
    SetInternal(track->GetEnable(), 1);
    EXPECT_EQ(section->GetSectionOnOff().GetInt(), 1);
    EXPECT_EQ(section->trackEnables, 1);
    EXPECT_EQ(UndoSteps(performance), 2);
}

TEST_F(SectionTrackBindingTest, NoEntryAtTheIndexBindsNothingAndStillCallsTheHook)
{
    const int64_t row = WritePerformance("Two", {TrackTypeInstrument, TrackTypeInstrument});
    Select(row);
    ASSERT_TRUE(Holds(row));
    Performance* performance = Held();
    auto section = Bind(3);
    EXPECT_EQ(section->GetTrackList(), &performance->GetTracks());
    EXPECT_EQ(section->GetCurrentTrack(), nullptr);
    EXPECT_EQ(section->GetTrackType(), 0);
    SetUser(section->GetSectionOnOff(), 0);
    EXPECT_EQ(section->trackEnables, 1);
    EXPECT_EQ(section->lastTrackEnable, 0);
    EXPECT_EQ(UndoSteps(performance), 0);
    EXPECT_EQ(TrackOf(performance, 1)->GetEnable().GetInt(), 1);
}

TEST_F(SectionTrackBindingTest, ADisabledTrackRecallsTheSectionAsDisabled)
{
    const int64_t row = WritePerformance("Off", {TrackTypeInstrument},
                                         [](Performance& p)
                                         {
                                             p.GetTracks().GetChild(0)->GetTrack()->GetEnable().SetValue(
                                                 ParameterValue(0), Object::ChangeTypeInternal, false);
                                         });
    Select(row);
    ASSERT_TRUE(Holds(row));
    auto section = Bind(0);
    ASSERT_NE(section->GetCurrentTrack(), nullptr);
    EXPECT_EQ(section->GetSectionOnOff().GetInt(), 0);
    EXPECT_EQ(section->disabledRecalls, 1);
    EXPECT_EQ(section->enabledRecalls, 0);
}

TEST_F(SectionTrackBindingTest, FollowsInsertsRemovalsTypeChangesAndPerformances)
{
    const int64_t first = WritePerformance("First", {TrackTypeInstrument, TrackTypeInstrument, TrackTypeAux});
    const int64_t second =
        WritePerformance("Second", {TrackTypeAux, TrackTypeInstrument},
                         [](Performance& p)
                         {
                             p.GetTracks().GetChild(1)->GetTrack()->GetOutput().GetVolume().SetValue(
                                 ParameterValue(-90), Object::ChangeTypeInternal, false);
                         });
    Select(first);
    ASSERT_TRUE(Holds(first));
    Performance* performance = Held();
    TrackList& tracks = performance->GetTracks();
    auto section = Bind(1);
    Track* bound = TrackOf(performance, 1);
    ASSERT_EQ(section->GetCurrentTrack(), bound);
    const int updates = section->updates;

    // After the index: nothing.
    OnSubRate([&] { tracks.CreateChildObjectsAt(2, 1, Object::ChangeTypeInternal); });
    EXPECT_EQ(section->updates, updates);

    // Several inserts before it: one rebinding, 300 ms after the last.
    Clock::time_point lastInsert;
    for (int i = 0; i < 3; ++i)
    {
        OnSubRate([&] { tracks.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal); });
        lastInsert = Clock::now();
        OnSubRate([&] { tracks.DeleteChildObjects(0, 1, Object::ChangeTypeInternal); });
    }
    // The removals rebind at once, each to the same track: nothing moves.
    EXPECT_EQ(section->GetCurrentTrack(), bound);
    OnSubRate([&] { tracks.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal); });
    lastInsert = Clock::now();
    EXPECT_EQ(section->GetCurrentTrack(), bound) << "not before the timer";
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetCurrentTrack() != bound; }));
    EXPECT_EQ(section->updates, updates + 1);
    EXPECT_GE(section->lastUpdate.load() - lastInsert, std::chrono::milliseconds(290));
    // TrackOf is also the barrier behind a rebinding still on its way, so it
    // runs before the section is read.
    Track* const afterInserts = TrackOf(performance, 1);
    EXPECT_EQ(section->GetCurrentTrack(), afterInserts);

    // A removal at the index rebinds at once.
    OnSubRate([&] { tracks.DeleteChildObjects(0, 1, Object::ChangeTypeInternal); });
    EXPECT_EQ(section->GetCurrentTrack(), bound);
    EXPECT_EQ(section->updates, updates + 2);

    // The entry turns into an aux track: a new track object, bound at once.
    // The type is an asynchronous value: set on the sub-rate thread it lands
    // in a task of its own, which the second call waits for.
    OnSubRate([&] { tracks.GetChild(1)->SetType(TrackTypeAux); });
    OnSubRate([] {});
    EXPECT_EQ(section->GetTrackType(), TrackTypeAux);
    Track* const auxTrack = TrackOf(performance, 1);
    EXPECT_EQ(section->GetCurrentTrack(), auxTrack);

    // A forced refresh rebinds the same track once, 300 ms later.
    const int before = section->updates;
    section->UpdateProductParameters();
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->updates == before + 1; }));

    Select(second);
    ASSERT_TRUE(Holds(second));
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetTrackList() == &Held()->GetTracks(); }));
    EXPECT_EQ(section->beforeListUpdates, 1);
    Track* const heldTrack = TrackOf(Held(), 1);
    EXPECT_EQ(section->GetCurrentTrack(), heldTrack);
    EXPECT_EQ(section->GetTrackType(), TrackTypeInstrument);
    EXPECT_EQ(section->GetSectionVolume().GetInt(), -90);
}

// The room a chosen performance's bindings take is made on the background
// thread that loads it, added up over the sections that share an object (the
// track list, a track): their rebinding in the slice makes no heap call.
TEST_F(SectionTrackBindingTest, RebindingToAChosenPerformanceMakesNoHeapCallInTheSlice)
{
    std::vector<HungSection<RebindCountingSection>> sections;
    for (const int index : {0, 0, 1, 1, 1})
    {
        sections.push_back(Hang<RebindCountingSection>(index));
        sections.back()->UpdateTrackList();
    }
    int rebinds = 0;
    for (const char* name : {"First", "Second", "Third"})
    {
        const int64_t row = WritePerformance(name, {TrackTypeInstrument, TrackTypeAux});
        Select(row);
        ASSERT_TRUE(Holds(row)) << name;
        ++rebinds;
        for (const auto& section : sections)
        {
            ASSERT_TRUE(BankTest::WaitFor([&] { return section->rebinds == rebinds; })) << name;
            EXPECT_EQ(section->heapCalls, 0) << name << ", a section on track " << section->GetTrackIndex();
            Track* const track = TrackOf(Held(), section->GetTrackIndex());
            ASSERT_EQ(section->GetCurrentTrack(), track) << name;
            EXPECT_TRUE(track->HasListener(section.get())) << name;
            EXPECT_TRUE(track->GetEnable().HasListener(section.get())) << name;
        }
    }
}

TEST(SectionVolumeDescriptor, KnobPositionsAndRange)
{
    const auto& descriptor =
        SectionListenTrackChangeBase::SectionVolumeGainDbParameterDescriptor::GetInstance();
    EXPECT_STREQ(descriptor.GetName(), "Section Volume");
    EXPECT_EQ(descriptor.GetMinValue(), -850);
    EXPECT_EQ(descriptor.GetMaxValue(), 0);
    const std::pair<float, int> points[] = {
        {0.0f, -850}, {0.01f, -500}, {0.5f, -120}, {1.0f, 0}, {0.75f, -60}};
    for (const auto& [position, value] : points)
        EXPECT_EQ(descriptor.TransformControlPositionToValue(position).GetInt32(), value) << position;
}
} // namespace
} // namespace Quorvane::SectionTest
