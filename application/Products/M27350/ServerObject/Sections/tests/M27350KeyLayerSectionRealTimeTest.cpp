/*
 * Plays a stored four-track performance through a key layer section and checks that bars and
 * macros follow each other. The layer is the instrument track at index 3, whose program is
 * prepared before the performance is written. Play returns the program being played once the
 * section has bound its bars, and the test then moves either side and reads the other. Values are
 * set and read inside OnSubRate.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"

#include "Bank/InstrumentTrack.h"
#include "SectionPerformanceFixture.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
class KeyLayerSectionTest : public SectionTest::SectionPerformanceTest
{
  protected:
    // The section goes first, because it hangs on what the base fixture takes down.
    void TearDown() override
    {
        section.reset();
        SectionTest::SectionPerformanceTest::TearDown();
    }
    // The section is hung on the first call and reused after that. A target for bar 0 is the sign
    // that the program has been bound, so the bars can be used once this returns.
    Program* Play(int64_t row)
    {
        if (!section)
            section = SectionTest::Hang<KeyLayerSection>();
        return PlayOn(*section, row,
                      [](KeyLayerSection& played) { return played.GetBarTarget(0) != nullptr; });
    }
    // The values go into the program before it is stored, so the section has to pick them up from
    // the loaded performance and not from a change it was told about.
    int64_t WriteLayer(int attack, int type0, int type1)
    {
        return WritePerformance(
            "Layer", {TrackTypeInstrument, TrackTypeInstrument, TrackTypeInstrument, TrackTypeInstrument},
            [&](Performance& performance)
            {
                auto* track = dynamic_cast<InstrumentTrack*>(performance.GetTracks().GetChild(3)->GetTrack());
                Program& program = *track->GetProgram();
                FindChildByPath(&program, "Macro Modifiers|Attack")
                    ->SetValue(ParameterValue(attack), Object::ChangeTypeInternal, false);
                FindChildByPath(&program, "Macro Modifiers|Assignable|#0|Type")
                    ->SetValue(ParameterValue(type0), Object::ChangeTypeInternal, false);
                FindChildByPath(&program, "Macro Modifiers|Assignable|#1|Type")
                    ->SetValue(ParameterValue(type1), Object::ChangeTypeInternal, false);
            });
    }
    void Set(Object* object, int value, Object::ChangeType type = Object::ChangeTypeInternal)
    {
        ASSERT_NE(object, nullptr);
        // A panel edit: the object server opens a transaction per request.
        if (type == Object::ChangeTypeUser)
            if (Performance* performance = Held())
                performance->GetPerformanceUndoManager().BeginNewTransaction("");
        OnSubRate([&] { object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false); });
    }
    int Get(Object* object)
    {
        // A start value outside the bars' range of -1000 to 1000, so it cannot pass for a reading.
        int value = -9999;
        OnSubRate([&] { value = IntegerValueOrZero(object); });
        return value;
    }

    // Empty until the first Play.
    SectionTest::HungSection<KeyLayerSection> section;
};

TEST_F(KeyLayerSectionTest, BarsWriteTheirMacrosAndMirrorThem)
{
    Program* program = Play(WriteLayer(375, 1, 2));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Get(&section->GetBar(0)), 500) << "attack 375 with maximum 750";
    // Child names count from 1 and the accessors from 0.
    EXPECT_EQ(section->GetMutableChildObject("Bar 9"), &section->GetBar(8));
    EXPECT_EQ(section->GetMutableChildObject("Bar Max 7"), &section->GetBarMax(6));
    EXPECT_EQ(section->GetMutableChildObject("Assignable Type 2"), &section->GetAssignableType(1));
    for (int i = 0; i < KeyLayerSection::kNumBars; ++i)
        EXPECT_TRUE(section->GetBar(i).IsEnabled()) << i;
    EXPECT_EQ(Get(&section->GetAssignableType(0)), 1);
    EXPECT_EQ(Get(&section->GetAssignableType(1)), 2);
    // The assignable types show what the program holds but, unlike the bars, are not enabled.
    EXPECT_FALSE(section->GetAssignableType(0).IsEnabled());
    EXPECT_FALSE(section->GetAssignableType(1).IsEnabled());

    struct Case
    {
        int bar;
        int value;
        const char* macro;
        int written;
    };
    // The written values show the maximums in force: 750 for bar 0, 400 for bar 5 and 500 for bar
    // 6. Bar 6 is also tapered, so its middle gives 100 and not 250; the negative side of bar 5 is
    // written unscaled.
    const Case cases[] = {
        {0, 1000, "Attack", 750},
        {0, -1000, "Attack", -750},
        {5, -300, "Pitch LFO Intensity", -300},
        {5, 1000, "Pitch LFO Intensity", 400},
        {6, 500, "Pitch LFO Frequency", 100},
        {6, 1000, "Pitch LFO Frequency", 500},
    };
    Performance* performance = Held();
    for (const Case& c : cases)
    {
        // Counted anew for each case, so every change has to add exactly one undo step.
        const int steps = UndoSteps(performance);
        Set(&section->GetBar(c.bar), c.value, Object::ChangeTypeUser);
        EXPECT_EQ(Get(FindChildByPath(program, (std::string("Macro Modifiers|") + c.macro).c_str())),
                  c.written)
            << c.bar << " " << c.value;
        EXPECT_EQ(UndoSteps(performance), steps + 1) << "a user change";
    }

    // The maximum moves nothing until the next change.
    Object* attack = FindChildByPath(program, "Macro Modifiers|Attack");
    // Puts the macro back to 375, which the bar mirrors as 375 * 1000 / 750 = 500.
    Set(attack, 375);
    EXPECT_EQ(Get(&section->GetBar(0)), 500);
    // With the maximum halved, 375 would now stand for a full bar, yet the bar stays at 500 and
    // the macro at 375.
    Set(&section->GetBarMax(0), 375);
    EXPECT_EQ(Get(attack), 375);
    EXPECT_EQ(Get(&section->GetBar(0)), 500);
    // The new maximum takes effect here: full scale writes 375, where the old one would have
    // written 750.
    Set(&section->GetBar(0), 1000);
    EXPECT_EQ(Get(attack), 375);

    // A maximum of 0 shows the bar's end, keeps the macro and writes 0
    // when the bar moves.
    Object* decay = FindChildByPath(program, "Macro Modifiers|Decay");
    Set(&section->GetBarMax(1), 0);
    // A positive macro with maximum 0 has no position to work out, so the bar goes to its positive
    // end.
    Set(decay, 120);
    EXPECT_EQ(Get(&section->GetBar(1)), 1000);
    EXPECT_EQ(Get(decay), 120) << "the mirror is not written back";
    // 300 * 0 / 1000 is 0, so moving the bar does replace the 120 that the mirror left alone.
    Set(&section->GetBar(1), 300);
    EXPECT_EQ(Get(decay), 0);
}
} // namespace
} // namespace Quorvane::M27350
