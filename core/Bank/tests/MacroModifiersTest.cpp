/*
 * Exercises a block of nine fixed macros and eight assignable ones, whose values run from -1000 to
 * 1000 in tenths of a percent. The tests drive them through their parameters and read them back as
 * parameter values, modulation sources, stored messages or Q14 current values.
 * CalculateCurrentValues refreshes the current values, so it is called before they are read. An
 * assignable macro also carries a name and a type, and the type decides whether its value is
 * snapped.
 */
#include <gtest/gtest.h>

#include "Bank/MacroModifiers.h"
#include "BankTestSupport.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/ModulationSourceIdMapping.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane
{
namespace
{

using Assignable = MacroModifiers::AssignableMacroParameterModulation;

// The value goes through SetValue, so the snapping of an assignable macro applies here too. The
// number is in the parameter's own unit: tenths of a percent for a macro value, the enum number
// for a type.
void SetMacroValue(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

TEST(MacroModifiersTest, ChildrenSourcesAndNames)
{
    MacroModifiers macros;
    EXPECT_STREQ(macros.GetName(), "Macro Modifiers");
    const char* const names[] = {"Attack",
                                 "Decay",
                                 "Sustain",
                                 "Release",
                                 "Filter Cutoff",
                                 "Filter Resonance",
                                 "Filter EG Intensity",
                                 "Pitch LFO Intensity",
                                 "Pitch LFO Frequency",
                                 "Assignable"};
    ASSERT_EQ(macros.GetNumChildObjects(), 10);
    // The order matters as well as the names: the nine fixed macros come first, and the tenth
    // child holds the assignable ones.
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(macros.GetMutableChildObject(i)->GetName(), names[i]) << i;
    // Object names count from 0 while the default display names count from 1, so macro 0 is named
    // "0" but shows as "Assignable 1".
    for (int i = 0; i < 8; ++i)
    {
        Assignable& macro = macros.GetAssignableMacro(i);
        EXPECT_STREQ(macro.GetName(), std::to_string(i).c_str());
        EXPECT_EQ(macro.GetNameParameter().GetNativeValue(), "Assignable " + std::to_string(i + 1));
        EXPECT_EQ(macro.GetIndex(), i);
    }

    // Source ids run on without a gap: the nine fixed macros take 256 to 264 and the eight
    // assignable ones 265 to 272, so assignable macro i answers to 265 + i.
    EXPECT_EQ(macros.GetModulationSource(256)->GetModulatorName(), "Macro Attack");
    EXPECT_EQ(macros.GetModulationSource(264), &macros.GetMacro(MacroModifiers::PitchLfoFrequency));
    EXPECT_EQ(macros.GetModulationSource(265), &macros.GetAssignableMacro(0));
    EXPECT_EQ(macros.GetModulationSource(272), &macros.GetAssignableMacro(7));
    // The ids just outside the range on both sides give null, so a caller has to check the result
    // before using it.
    EXPECT_EQ(macros.GetModulationSource(255), nullptr);
    EXPECT_EQ(macros.GetModulationSource(273), nullptr);
    macros.GetAssignableMacro(2).GetNameParameter().SetValue(ParameterValue("Wah"),
                                                             Object::ChangeTypeInternal, false);
    // The modulator name is built from the name parameter as it stands now, with "Macro " in
    // front. Id 267 is 265 + 2, the macro just renamed.
    EXPECT_EQ(macros.GetModulationSource(267)->GetModulatorName(), "Macro Wah");
    EXPECT_EQ(macros.GetModulationSource(262)->GetModulatorName(), "Macro Filter EG Intensity");
    EXPECT_TRUE(macros.GetModulationSource(262)->HasValidValue(nullptr));
    EXPECT_EQ(macros.GetModulationSource(262)->GetModulationSourceCategory(), ModulationSourceCategoryOther);

    // The filter envelope intensity has no stored source type.
    EXPECT_EQ(ModulationSourceIdMapping::ToStored(262), 0);
    // Stored codes are not a fixed offset from the ids. Because 262 has no code, 263 maps to 506
    // and not to 500 + 7, and the assignable macros start a new range at 600.
    EXPECT_EQ(ModulationSourceIdMapping::ToStored(256), 500);
    EXPECT_EQ(ModulationSourceIdMapping::ToStored(263), 506);
    EXPECT_EQ(ModulationSourceIdMapping::ToStored(265), 600);
}

TEST(MacroModifiersTest, SwitchTypesSnapTheValue)
{
    MacroModifiers macros;
    Assignable& macro = macros.GetAssignableMacro(0);
    // The zero/plus switch flips at 500: 499 falls to 0 and 500 rises to 1000, while anything
    // negative ends at 0. The minus/plus switch has no middle, so 0 becomes -1000.
    const struct
    {
        int type;
        int value;
        int expected;
    } cases[] = {
        {ParameterDescriptorAssignableMacroType::SwitchZeroPlus, 499, 0},
        {ParameterDescriptorAssignableMacroType::SwitchZeroPlus, 500, 1000},
        {ParameterDescriptorAssignableMacroType::SwitchZeroPlus, -700, 0},
        {ParameterDescriptorAssignableMacroType::SwitchMinusPlus, 0, -1000},
        {ParameterDescriptorAssignableMacroType::SwitchMinusPlus, 600, 1000},
        {ParameterDescriptorAssignableMacroType::SwitchMinusPlus, 499, -1000},
        {ParameterDescriptorAssignableMacroType::Continuous, 123, 123},
    };
    for (const auto& c : cases)
    {
        // The type has to be set first, because the snapping of the value that follows depends on
        // it. Whatever the previous case left behind is then overwritten by the value of this
        // case.
        SetMacroValue(macro.GetTypeParameter(), c.type);
        SetMacroValue(macro.GetValueParameter(), c.value);
        EXPECT_EQ(macro.GetValueParameter().GetInt(), c.expected) << c.type << " " << c.value;
    }

    // A type change snaps the value it finds.
    SetMacroValue(macro.GetTypeParameter(), ParameterDescriptorAssignableMacroType::Continuous);
    // 200 is legal for a continuous macro but lies below the switching point, so the change of
    // type alone has to pull it down to -1000.
    SetMacroValue(macro.GetValueParameter(), 200);
    SetMacroValue(macro.GetTypeParameter(), ParameterDescriptorAssignableMacroType::SwitchMinusPlus);
    EXPECT_EQ(macro.GetValueParameter().GetInt(), -1000);
    EXPECT_EQ(macro.GetTypeParameter().ConvertValueToText(macro.GetTypeParameter().GetValue()),
              "Switch (-/+)");
}

TEST(MacroModifiersTest, StoredFormHasEightAssignableEntries)
{
    MacroModifiers macros;
    // Tenths of a percent are stored as percent, so 255 becomes 25.5. That number is exact in a
    // float, which is why the checks below can compare for equality.
    SetMacroValue(macros.GetMacro(MacroModifiers::Attack), 255);
    SetMacroValue(macros.GetMacro(MacroModifiers::FilterEGIntensity), -1000);
    Assignable& wah = macros.GetAssignableMacro(1);
    wah.GetNameParameter().SetValue(ParameterValue("Wah"), Object::ChangeTypeInternal, false);
    SetMacroValue(wah.GetTypeParameter(), ParameterDescriptorAssignableMacroType::SwitchZeroPlus);
    // The type is already a switch here, so 800 snaps to 1000 at once. The message therefore holds
    // 100 percent, and the copy recalled below gets 1000, not 800.
    SetMacroValue(wah.GetValueParameter(), 800);

    TavuProtocolMessage::MacroModifiers message;
    macros.Store(message);
    // All eight entries are written, though only one was changed. An entry's position is its
    // macro's index, so leaving out untouched ones would shift those behind.
    ASSERT_EQ(message.assignable_size(), 8);
    EXPECT_EQ(message.eg_attack_time_signed_percent().value(), 25.5f);
    EXPECT_EQ(message.filter_eg_intensity_signed_percent().value(), -100.0f);
    EXPECT_EQ(message.assignable(1).name(), "Wah");
    EXPECT_EQ(message.assignable(1).type().value(),
              TavuProtocolMessage::MacroModifiers_Assignable::SWITCH_ZERO_PLUS);
    EXPECT_EQ(message.assignable(1).value_signed_percent().value(), 100.0f);
    EXPECT_EQ(message.assignable(7).name(), "Assignable 8");
    const std::string text = BankTest::Decode(message, "Bank/MacroModifiers.proto");
    size_t count = 0;
    // Counts the entries in the decoded text as well, independently of the message class. Each
    // search starts one character past the last hit, so the loop moves on and ends at npos.
    for (size_t at = text.find("assignable {"); at != std::string::npos;
         at = text.find("assignable {", at + 1))
        ++count;
    EXPECT_EQ(count, 8u) << text;

    MacroModifiers copy;
    copy.Recall(message);
    EXPECT_EQ(copy.GetMacro(MacroModifiers::Attack).GetInt(), 255);
    EXPECT_EQ(copy.GetAssignableMacro(1).GetNameParameter().GetNativeValue(), "Wah");
    EXPECT_EQ(copy.GetAssignableMacro(1).GetValueParameter().GetInt(), 1000);
}

TEST(MacroModifiersTest, RecallOfFewerOrMoreEntries)
{
    MacroModifiers macros;
    // Gives every macro a name and a value that differ from the defaults, so that a reset by
    // Recall can be told from a macro it never touched.
    for (int i = 0; i < 8; ++i)
    {
        SetMacroValue(macros.GetAssignableMacro(i).GetValueParameter(), 300);
        macros.GetAssignableMacro(i).GetNameParameter().SetValue(ParameterValue("Old"),
                                                                 Object::ChangeTypeInternal, false);
    }
    TavuProtocolMessage::MacroModifiers message;
    for (int i = 0; i < 3; ++i)
    {
        auto* entry = message.add_assignable();
        entry->set_name("Stored " + std::to_string(i));
        // Entries get 10, 20 and 30 percent, which come back as 100, 200 and 300.
        entry->mutable_value_signed_percent()->set_value(10.0f * (i + 1));
    }
    macros.Recall(message);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(macros.GetAssignableMacro(i).GetNameParameter().GetNativeValue(),
                  "Stored " + std::to_string(i));
        EXPECT_EQ(macros.GetAssignableMacro(i).GetValueParameter().GetInt(), 100 * (i + 1));
    }
    // Macros without an entry go back to their default name and to 0. Keeping the old state would
    // mix two recalled sounds.
    for (int i = 3; i < 8; ++i)
    {
        EXPECT_EQ(macros.GetAssignableMacro(i).GetNameParameter().GetNativeValue(),
                  "Assignable " + std::to_string(i + 1));
        EXPECT_EQ(macros.GetAssignableMacro(i).GetValueParameter().GetInt(), 0);
    }

    // Entries past the eighth are ignored.
    TavuProtocolMessage::MacroModifiers many;
    for (int i = 0; i < 12; ++i)
        many.add_assignable()->set_name("M" + std::to_string(i));
    macros.Recall(many);
    EXPECT_EQ(macros.GetAssignableMacro(7).GetNameParameter().GetNativeValue(), "M7");

    // The type comes back before the value: a stored continuous value is
    // kept even where the macro was a switch.
    Assignable& macro = macros.GetAssignableMacro(0);
    // Were the value applied while the macro is still a minus/plus switch, 200 would snap to
    // -1000. The message sets no type, and a missing type reads as continuous.
    SetMacroValue(macro.GetTypeParameter(), ParameterDescriptorAssignableMacroType::SwitchMinusPlus);
    TavuProtocolMessage::MacroModifiers continuous;
    continuous.add_assignable()->mutable_value_signed_percent()->set_value(20.0f);
    macros.Recall(continuous);
    EXPECT_EQ(macro.GetTypeParameter().GetInt(), ParameterDescriptorAssignableMacroType::Continuous);
    EXPECT_EQ(macro.GetValueParameter().GetInt(), 200);

    // An unknown stored type reads as "Continuous"; values out of range clip.
    TavuProtocolMessage::MacroModifiers bad;
    auto* entry = bad.add_assignable();
    entry->mutable_type()->set_value(9);
    // In tenths of a percent this is 1e10, which does not fit a 32-bit int, so the limit has to
    // act before the conversion to an integer.
    entry->mutable_value_signed_percent()->set_value(1e9f);
    bad.mutable_eg_decay_time_signed_percent()->set_value(-500.0f);
    macros.Recall(bad);
    EXPECT_EQ(macro.GetTypeParameter().GetInt(), ParameterDescriptorAssignableMacroType::Continuous);
    EXPECT_EQ(macro.GetValueParameter().GetInt(), 1000);
    EXPECT_EQ(macros.GetMacro(MacroModifiers::Decay).GetInt(), -1000);
}

TEST(MacroModifiersTest, CurrentValuesInQ14)
{
    MacroModifiers macros;
    ChannelValuesModulationSourceData data;
    const struct
    {
        // The full range of 1000 maps to 16384, so one step is 16.384: 1 gives 16, and -1 gives
        // -16 and not -17, which plain rounding down would give.
        int value;
        int current;
    } cases[] = {{1000, 16384}, {-1000, -16384}, {-1, -16}, {1, 16}, {0, 0}, {500, 8192}};
    for (const auto& c : cases)
    {
        SetMacroValue(macros.GetMacro(MacroModifiers::Attack), c.value);
        SetMacroValue(macros.GetAssignableMacro(3).GetValueParameter(), c.value);
        // Both macros are read after a single call, which covers the fixed and the assignable ones
        // alike.
        macros.CalculateCurrentValues(&data);
        EXPECT_EQ(macros.GetMacro(MacroModifiers::Attack).GetCurrentValue(), c.current) << c.value;
        EXPECT_EQ(macros.GetModulationSource(256)->GetValueQ14(&data), c.current);
        EXPECT_EQ(macros.GetAssignableMacro(3).GetCurrentValue(), c.current) << c.value;
    }
}

// The current value a macro's parameter gives over the data, worked out here.
int ExpectedCurrent(const ModulatableIntParameterBase& parameter, const ModulationSourceData& data)
{
    // Q30 to Q14 drops 16 bits, so half a step is 32768. The right shift rounds down, so negative
    // values add one less, which sends exact halves away from zero on both sides: 32768 gives 1
    // and -32768 gives -1.
    const int v = parameter.GetValueWithModulationsNormalizedQ30(&data);
    return v >= 0 ? (v + 32768) >> 16 : (v + 32767) >> 16;
}

// The values are worked out again only after a change, yet every change, and
// every move of a routed macro's source, reaches the current value on the
// tick that follows it.
TEST(MacroModifiersTest, CurrentValuesFollowEveryChangeAndRoutedSource)
{
    ModulationTest::Tree tree;
    ModulationTest::ContextOwner program("Program", nullptr, "Modulation Source Program",
                                         "Modulation Target Program");
    tree.root.AddChildObject(&program);
    // Id 275 lies above the macros' own range of 256 to 272, so the route cannot pick a macro by
    // mistake.
    ModulationTest::FixedSource& source = program.AddSource(275, "LFO", 0);
    MacroModifiers macros;
    program.AddChildObject(&macros);
    ModulationTest::ChannelData data;
    MacroModifiers::MacroParameterModulationSource& decay = macros.GetMacro(MacroModifiers::Decay);
    IntParameter& assignable = macros.GetAssignableMacro(5).GetValueParameter();

    enum Step
    {
        Nothing,
        SetAttack,
        SetAssignable,
        RouteDecay,
        MoveSource,
        UnrouteDecay
    };
    // The flag says whether the tick after the step has to calculate. The first tick does, having
    // nothing to keep. While Decay is routed even an idle tick does, since its source may move
    // unannounced. Taking the route away counts as a change, and setting Attack to the 300 it
    // already holds does not.
    const struct
    {
        Step step;
        int value;
        bool calculated;
    } cases[] = {
        {Nothing, 0, true},      {Nothing, 0, false},         {SetAttack, 300, true},
        {Nothing, 0, false},     {SetAssignable, -700, true}, {RouteDecay, 500, true},
        {Nothing, 0, true},      {MoveSource, 4000, true},    {MoveSource, -9000, true},
        {UnrouteDecay, 0, true}, {Nothing, 0, false},         {SetAttack, 300, false},
    };
    int count = macros.GetCalculationCount();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        switch (c.step)
        {
        case Nothing:
            break;
        case SetAttack:
            SetMacroValue(macros.GetMacro(MacroModifiers::Attack), c.value);
            break;
        case SetAssignable:
            SetMacroValue(assignable, c.value);
            break;
        case RouteDecay:
            ModulationTest::AddRoute(decay, 275, c.value);
            // The source is moved off zero together with the new route, so that Decay has
            // something to show on this very tick.
            source.value = 8192;
            break;
        case MoveSource:
            source.value = c.value;
            break;
        case UnrouteDecay:
            // Removes all children of Decay, which here means its one route.
            decay.DeleteChildObjects(0, decay.GetNumChildObjects(), Object::ChangeTypeInternal);
            break;
        }
        macros.CalculateCurrentValues(&data);
        // The difference has to be exactly 0 or 1, so a needless second calculation in one tick
        // fails as well.
        EXPECT_EQ(macros.GetCalculationCount() - count, c.calculated ? 1 : 0) << "step " << i;
        count = macros.GetCalculationCount();
        // All three macros are compared after each step, including skipped ones, where the kept
        // values must still equal freshly worked out ones.
        EXPECT_EQ(macros.GetMacro(MacroModifiers::Attack).GetCurrentValue(),
                  ExpectedCurrent(macros.GetMacro(MacroModifiers::Attack), data))
            << "step " << i;
        EXPECT_EQ(macros.GetAssignableMacro(5).GetCurrentValue(), ExpectedCurrent(assignable, data))
            << "step " << i;
        EXPECT_EQ(decay.GetCurrentValue(), ExpectedCurrent(decay, data)) << "step " << i;
        // Two zeros would also agree, so the routed steps must show a real deflection.
        if (c.step == RouteDecay || c.step == MoveSource)
            EXPECT_NE(decay.GetCurrentValue(), 0) << "step " << i;
    }
    // Worked by hand: 300 * 16.384 = 4915.2 gives 4915, and -700 * 16.384 = -11468.8 gives -11469.
    // Decay, without its route, is back at its own 0.
    EXPECT_EQ(macros.GetMacro(MacroModifiers::Attack).GetCurrentValue(), 4915);
    EXPECT_EQ(macros.GetAssignableMacro(5).GetCurrentValue(), -11469);
    EXPECT_EQ(decay.GetCurrentValue(), 0);

    // The macros and the program are locals, so they are taken out of the tree before their
    // destructors run, the inner one first.
    program.RemoveChildObject(program.GetIndexOfChildObject(&macros), 1, false);
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&program), 1, false);
}

} // namespace
} // namespace Quorvane
