/*
 * Checks that changing a child object of DebugSettings reaches the code that owns the setting,
 * through the AppDebugSettingsTargets singleton. Each test installs the targets first, then builds
 * the settings in an inner scope, changes values and reads the result back from static state of
 * the driver, the performance or the piano patch. Since that state is shared by the whole process,
 * the targets are cleared once the settings object is gone.
 */
#include "AppDebugSettingsTargets.h"

#include <gtest/gtest.h>

#include "Bank/Performance.h"
#include "Engine/DebugSettings.h"
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

namespace Quorvane
{
TEST(KeltrixDebugSettingsTargets, KeyboardTypeSelectsTheKeybedMapping)
{
    DebugSettings::SetTargets(&AppDebugSettingsTargets::GetInstance());
    {
        DebugSettings settings;
        Object* keyboardType = settings.GetMutableChildObject("Keyboard Type");
        ASSERT_NE(keyboardType, nullptr);
        // Key index 10 gives a different note in each mapping, for example 86 for type 1 and 10
        // for type 0, so the note check tells the mappings apart as well as the pointer does. Type
        // 0 comes last so that returning to the default is a real change.
        const struct
        {
            int type;
            const TavuHbxDriver::KeyboardType* keybed;
            int noteOfKey10;
        } cases[] = {{1, &TavuHbxDriver::KeyboardTypeBA_Mini_61, 86},
                     {2, &TavuHbxDriver::KeyboardTypeLS_RC_61, 43},
                     {3, &TavuHbxDriver::KeyboardTypeLS_RC_73_88, 31},
                     {0, &TavuHbxDriver::KeyboardTypeDefault, 10}};
        for (const auto& c : cases)
        {
            keyboardType->SetValue(ParameterValue(c.type), Object::ChangeTypeInternal, false);
            EXPECT_EQ(&TavuHbxDriver::GetKeyboardType(), c.keybed) << c.type;
            EXPECT_EQ(TavuHbxDriver::GetKeyboardType().KeyIndexToNote(10), c.noteOfKey10) << c.type;
        }
        // Type 2 goes in first because the loop ended on the default mapping, and the fallback
        // would otherwise pass without anything happening. The 9 is then stored directly and the
        // handler called by hand to deliver it.
        keyboardType->SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
        keyboardType->SetParameterValueInternal(ParameterValue(9));
        settings.HandleChildValueChanged(keyboardType, Object::ChangeTypeInternal);
        EXPECT_EQ(&TavuHbxDriver::GetKeyboardType(), &TavuHbxDriver::KeyboardTypeDefault)
            << "outside the list";
    }
    DebugSettings::SetTargets(nullptr);
    // The selected keyboard type is static and outlives the settings object, so it is reset for
    // later tests.
    TavuHbxDriver::SetKeyboardType(nullptr);
}

// The program's own targets: each switch reaches what it names.
TEST(KeltrixDebugSettingsTargets, ForcedChannelAndPianoTypeEditReachTheirOwners)
{
    DebugSettings::SetTargets(&AppDebugSettingsTargets::GetInstance());
    {
        DebugSettings settings;
        Object* forced = settings.GetMutableChildObject("Force In-Track MIDI Channel");
        Object* pianoTypeEdit = settings.GetMutableChildObject("Enable Piano Type Edit");
        ASSERT_NE(forced, nullptr);
        ASSERT_NE(pianoTypeEdit, nullptr);
        EXPECT_EQ(pianoTypeEdit->GetValue().GetInt32(), ProgramPatchVLD1::GetEnablePianoTypeEdit() ? 1 : 0)
            << "the default is the piano's current state";
        // Each value differs from the one before, so a change that is not passed on shows up as a
        // stale channel.
        for (int channel : {4, 15, 0, -1})
        {
            forced->SetValue(ParameterValue(channel), Object::ChangeTypeInternal, false);
            EXPECT_EQ(Performance::mForceInTrackMidiChannelIndex.load(), channel);
        }
        // Whatever the starting state, the step from 1 to 0 is a real change.
        for (int on : {1, 0})
        {
            pianoTypeEdit->SetValue(ParameterValue(on), Object::ChangeTypeInternal, false);
            EXPECT_EQ(ProgramPatchVLD1::GetEnablePianoTypeEdit(), on == 1);
        }
    }
    DebugSettings::SetTargets(nullptr);
}
} // namespace Quorvane
