// The bend lever switching the electric piano's vibrato on the sub-rate
// thread's MIDI input while its program is replaced, the old one freed on
// the background task thread.
// Paced by the wall clock: the settling of a selection and the DSP stand-in.
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"

#include "SectionPerformanceFixture.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "MIDI/MidiMessage.h"
#include "Object/SoundList.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/RQ1/ProgramPatchRQ1.h"
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Quorvane::SectionTest
{
namespace
{
using M27350::ElectricPianoSection;

// Stored programs are known by their database row, and what the track plays is looked up on the
// sub-rate thread. The tests pick a variation with SetUser, then poll CopiedRow until the track's
// program is a copy of the expected row.
class ElectricPianoLeverTest : public SectionPerformanceTest
{
  protected:
    int64_t WritePlainProgram(const char* name)
    {
        Program program("Stored");
        program.GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                            false);
        return program.WriteToDatabase(0, nullptr);
    }
    void SetUser(Object& object, int value)
    {
        object.SetValue(ParameterValue(value), Object::ChangeTypeUser, false);
        // OnSubRate returns only after its function has run, as TrackProgram relies on when it
        // reads its local. The empty function therefore makes the caller wait for a turn of the
        // sub-rate thread after the change.
        OnSubRate([] {});
    }
    // The result shares ownership, so a caller that keeps it also keeps the program alive after
    // the track has moved on. Null when the track is not an instrument track or has no program.
    std::shared_ptr<Program> TrackProgram()
    {
        std::shared_ptr<Program> program;
        OnSubRate(
            [&]
            {
                if (auto* track = dynamic_cast<InstrumentTrack*>(TrackOf(Held(), 1)))
                    program = track->GetProgram();
            });
        return program;
    }
    int64_t CopiedRow()
    {
        const std::shared_ptr<Program> program = TrackProgram();
        // With no program the result is -1, so polling goes on instead of failing while the track
        // is empty.
        return program != nullptr ? program->GetCopiedFromDatabaseRowId() : -1;
    }
    // The section's first variation list holds these programs, in order.
    static void ListVariations(ElectricPianoSection& section, const int64_t (&rows)[2])
    {
        SoundList* list = section.GetVariations().GetChild(0);
        list->GetItems().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
        // Item i gets rows[i], so setting the preset variation to 1 is expected to bring up a copy
        // of rows[1].
        for (int i = 0; i < 2; ++i)
            list->GetItem(i)->SetValue(ParameterValue(static_cast<long long>(rows[i])),
                                       Object::ChangeTypeInternal, false);
    }
    // A program whose first patch is the electric piano's tine model.
    int64_t WriteTineProgram(const char* name)
    {
        VoiceModelManager* models = VoiceModelManager::GetInstance();
        // Registers the model only if the manager has no positive index for it, so a repeated call
        // does not add it twice. The index is asked for again below because registration may just
        // have created it.
        if (models->GetVoiceModelIndex(VoiceModelRQ1::GetInstance()->GetVoiceModelType()) <= 0)
            models->RegisterNewVoiceModel(VoiceModelRQ1::GetInstance());
        const int rq1 = models->GetVoiceModelIndex(VoiceModelRQ1::GetInstance()->GetVoiceModelType());
        Program program("Stored");
        program.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        program.GetPatches().GetPatch(0)->SetType(rq1);
        program.GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                            false);
        return program.WriteToDatabase(0, nullptr);
    }
};

// Holds the lever event inside its write of the target until let go, and
// tells when the target is destroyed.
class LeverEventInFlight : public Object::Listener
{
  public:
    // Only the first notification blocks; later ones return at once. The wait releases the mutex,
    // so the test thread can see mEntered and call LetGo while the writer is still held inside its
    // SetValue.
    void ObjectValueChanged(Object* /*object*/) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mEntered)
            return;
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mLetGo; });
        // Sampled after the release but before returning to the writer, so it covers the whole
        // time the write was held.
        mDestroyedWhileWriting = mDestroyed.load();
    }
    void ObjectDeleted(Object* /*object*/) override { mDestroyed = true; }

    bool WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate also catches an entry that came before this call. A writer that never
        // arrives gives false after 30 seconds instead of hanging the test.
        return mChanged.wait_for(lock, std::chrono::seconds(30), [this] { return mEntered; });
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLetGo = true;
        mChanged.notify_all();
    }
    bool IsDestroyed() const { return mDestroyed.load(); }
    // Reads a plain bool without the mutex, so call it only after the writing thread has been
    // joined.
    bool WasDestroyedWhileWriting() const { return mDestroyedWhileWriting; }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mLetGo = false;
    bool mDestroyedWhileWriting = false;
    // Atomic because ObjectDeleted sets it without the mutex, on whichever thread destroys the
    // target.
    std::atomic<bool> mDestroyed{false};
};

// One way of removing the object that holds the vibrato switch. The part is fetched before remove
// runs, and afterwards its pointer is only compared, never followed, since the object may be gone
// by then.
struct TineDeletion
{
    const char* what;
    // On the sub-rate thread: takes the target's part out of the program.
    std::function<void(Program&)> remove;
    // On the sub-rate thread: whether it is out.
    std::function<bool(Program&, const Object* part)> removed;
    // On the sub-rate thread: the part taken out.
    std::function<const Object*(Program&)> part;
};

// A pitch-wheel message as the bend lever sends it.
MidiMessage Wheel(int value)
{
    // The 14-bit value is sent low seven bits first: 16383 gives E0 7F 7F, 8192 gives E0 00 40 and
    // 0 gives E0 00 00.
    const uint8_t bytes[] = {0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
    return MidiMessage(bytes, 3);
}

TEST_F(ElectricPianoLeverTest, TheLeverKeepsSwitchingWhileTheProgramIsReplaced)
{
    const int64_t rows[] = {WritePlainProgram("First"), WritePlainProgram("Second")};
    const int64_t performance = WritePerformance("EP", {TrackTypeInstrument, TrackTypeInstrument});
    Select(performance);
    ASSERT_TRUE(Holds(performance));
    auto section = Hang<ElectricPianoSection>();
    ListVariations(*section, rows);
    // Going to 1 and back to 0 makes the second write a real change of category, after which the
    // track is expected to hold rows[0].
    SetUser(section->GetCategory(), 1);
    SetUser(section->GetCategory(), 0);
    ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow() == rows[0]; }, 30000));
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetVibratoTarget() != nullptr; }, 30000));

    std::atomic<bool> bending{true};
    std::atomic<int> bends{0};
    // The router hands the lever to the section on the sub-rate thread, in
    // the slices between the program changes.
    std::thread midi(
        [&]
        {
            // Every message crosses a threshold and writes the target.
            for (int i = 0; bending.load(); ++i)
            {
                const int value = i % 2 == 0 ? 16383 : 0;
                const uint8_t bytes[] = {0xE0, static_cast<uint8_t>(value & 0x7F),
                                         static_cast<uint8_t>(value >> 7)};
                const MidiMessage message(bytes, 3);
                OnSubRate([&] { section->HandlePitchWheelMessage(nullptr, message); });
                bends.fetch_add(1);
            }
        });
    std::weak_ptr<Program> replaced;
    for (int change = 1; change <= 8; ++change)
    {
        // Kept weakly so the test does not prolong the program's life. After the eighth change it
        // refers to the copy of rows[1] loaded by the seventh, and that is the one whose release
        // is checked at the end.
        replaced = TrackProgram();
        // Odd changes ask for rows[1] and even ones for rows[0]. The track starts on rows[0], so
        // each change really replaces the program.
        const int64_t next = rows[change % 2];
        SetUser(section->GetPresetVariation(), change % 2);
        // The lever's thread ends below whatever happens.
        if (!BankTest::WaitFor([&] { return CopiedRow() == next && section->GetVibratoTarget() != nullptr; },
                               30000))
        {
            // A fatal assertion would return here with the thread still joinable, and destroying
            // such a std::thread terminates the process. Recording the failure and breaking lets
            // the join below run.
            ADD_FAILURE() << "change " << change << " never bound the lever";
            break;
        }
    }
    bending = false;
    midi.join();
    // Guards against an empty pass in which the lever never moved during the changes.
    EXPECT_GT(bends.load(), 0);

    // Once the lever rests, a replaced program is let go at the next change.
    SetUser(section->GetPresetVariation(), 1);
    ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow() == rows[1]; }, 30000));
    EXPECT_TRUE(BankTest::WaitFor([&] { return replaced.expired(); }, 30000));
}

TEST_F(ElectricPianoLeverTest, APartHoldingTheTargetOutlivesTheLeverEventWritingIt)
{
    const int64_t rows[] = {WriteTineProgram("Tine"), WritePlainProgram("Plain")};
    const int64_t performance = WritePerformance("EP", {TrackTypeInstrument, TrackTypeInstrument});
    Select(performance);
    ASSERT_TRUE(Holds(performance));
    auto section = Hang<ElectricPianoSection>();
    ListVariations(*section, rows);
    auto slotOf = [](Program& program) { return program.GetPatches().GetPatch(0); };
    // Null when the slot is missing or holds another kind of patch. The deletions below use the
    // result unchecked, so they need the tine program loaded.
    auto rq1Of = [&](Program& program)
    {
        DynamicProgramPatch* slot = slotOf(program);
        return slot != nullptr ? dynamic_cast<ProgramPatchRQ1*>(slot->GetPatch()) : nullptr;
    };
    // Each takes out a part that the switch lies in.
    const TineDeletion deletions[] = {
        {"a reed model replaces the tine preamp",
         [&](Program& program)
         {
             rq1Of(program)
                 ->GetMutableChildObjectByPath("Model Type")
                 ->SetValue(ParameterValue(4), Object::ChangeTypeInternal, false);
         },
         [&](Program& program, const Object* part) { return rq1Of(program)->GetPreamp() != part; },
         [&](Program& program) -> const Object* { return rq1Of(program)->GetPreamp(); }},
        {"another model replaces the tine patch", [&](Program& program) { slotOf(program)->SetType(0); },
         [&](Program& program, const Object* part) { return slotOf(program)->GetPatch() != part; },
         [&](Program& program) -> const Object* { return slotOf(program)->GetPatch(); }},
        {"the tine patch's slot is removed",
         [&](Program& program) { program.GetPatches().DeleteChildObjects(0, 1, Object::ChangeTypeInternal); },
         [&](Program& program, const Object*) { return program.GetPatches().GetNumPatches() == 0; },
         [&](Program& program) -> const Object* { return slotOf(program); }},
    };
    SetUser(section->GetCategory(), 1);
    SetUser(section->GetCategory(), 0);
    for (const TineDeletion& deletion : deletions)
    {
        SCOPED_TRACE(deletion.what);
        // The previous round ended on variation 1, so this loads a fresh copy of the tine program,
        // untouched by the earlier deletion.
        SetUser(section->GetPresetVariation(), 0);
        ASSERT_TRUE(BankTest::WaitFor(
            [&]
            {
                // The mode is checked too, so that the bound target is the switch in the preamp,
                // which all three deletions take out with its part.
                return CopiedRow() == rows[0] && section->GetVibratoTarget() != nullptr &&
                       section->GetVibratoMode() == ElectricPianoSection::kVibratoPreamp;
            },
            30000));
        // Holding the program through the round means that a destroyed target was freed with its
        // removed part, not with the whole program.
        const std::shared_ptr<Program> program = TrackProgram();
        ASSERT_NE(program, nullptr);
        Object* target = section->GetVibratoTarget();
        const Object* part = nullptr;
        OnSubRate([&] { part = deletion.part(*program); });
        ASSERT_NE(part, nullptr);
        // The lever at rest, then the event that writes the switch on.
        OnSubRate([&] { section->HandlePitchWheelMessage(nullptr, Wheel(0)); });
        LeverEventInFlight inFlight;
        // Added after the lever was put to rest, so that earlier write cannot use up the one
        // notification that blocks.
        target->AddListener(&inFlight);
        // Called directly on this thread, not through OnSubRate: the held write would otherwise
        // block the sub-rate thread, which has to carry out the removal.
        std::thread midi([&] { section->HandlePitchWheelMessage(nullptr, Wheel(16383)); });
        const bool entered = inFlight.WaitUntilEntered();
        if (entered)
        {
            OnSubRate([&] { deletion.remove(*program); });
            bool removed = false;
            EXPECT_TRUE(BankTest::WaitFor(
                [&]
                {
                    // Polled because the part may leave the program some time after remove has
                    // returned.
                    OnSubRate([&] { removed = deletion.removed(*program, part); });
                    return removed;
                },
                30000));
            // Checked before LetGo, while the writer is still inside the target's notification.
            EXPECT_FALSE(inFlight.IsDestroyed()) << "kept while a lever event writes it";
            EXPECT_EQ(section->GetVibratoTarget(), nullptr) << "no later lever event finds it";
        }
        // Has to come before the join, or the held writer would never finish. It also runs when
        // the write was not seen in time, so a late one passes straight through.
        inFlight.LetGo();
        midi.join();
        ASSERT_TRUE(entered) << "the lever event never wrote the switch";
        EXPECT_FALSE(inFlight.WasDestroyedWhileWriting());

        // The next program change lets it go.
        SetUser(section->GetPresetVariation(), 1);
        ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow() == rows[1]; }, 30000));
        EXPECT_TRUE(BankTest::WaitFor([&] { return inFlight.IsDestroyed(); }, 30000))
            << "freed once no lever event runs";
        // The listener lives on this round's stack, so a target that is still alive must not keep
        // a pointer to it.
        if (!inFlight.IsDestroyed())
            target->RemoveListener(&inFlight);
    }
}
} // namespace
} // namespace Quorvane::SectionTest
