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

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace Quorvane::SectionTest
{
namespace
{
using M27350::ElectricPianoSection;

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
        OnSubRate([] {});
    }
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
        return program != nullptr ? program->GetCopiedFromDatabaseRowId() : -1;
    }
};

TEST_F(ElectricPianoLeverTest, TheLeverKeepsSwitchingWhileTheProgramIsReplaced)
{
    const int64_t rows[] = {WritePlainProgram("First"), WritePlainProgram("Second")};
    const int64_t performance = WritePerformance("EP", {TrackTypeInstrument, TrackTypeInstrument});
    Select(performance);
    ASSERT_TRUE(Holds(performance));
    auto section = Hang<ElectricPianoSection>();
    SoundList* list = section->GetVariations().GetChild(0);
    list->GetItems().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    for (int i = 0; i < 2; ++i)
        list->GetItem(i)->SetValue(ParameterValue(static_cast<long long>(rows[i])),
                                   Object::ChangeTypeInternal, false);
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
        replaced = TrackProgram();
        const int64_t next = rows[change % 2];
        SetUser(section->GetPresetVariation(), change % 2);
        // The lever's thread ends below whatever happens.
        if (!BankTest::WaitFor([&] { return CopiedRow() == next && section->GetVibratoTarget() != nullptr; },
                               30000))
        {
            ADD_FAILURE() << "change " << change << " never bound the lever";
            break;
        }
    }
    bending = false;
    midi.join();
    EXPECT_GT(bends.load(), 0);

    // Once the lever rests, a replaced program is let go at the next change.
    SetUser(section->GetPresetVariation(), 1);
    ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow() == rows[1]; }, 30000));
    EXPECT_TRUE(BankTest::WaitFor([&] { return replaced.expired(); }, 30000));
}
} // namespace
} // namespace Quorvane::SectionTest
