#pragma once

#include "Engine/DebugSettings.h"

namespace Quorvane
{
// What each debug switch acts on in this program.
class AppDebugSettingsTargets : public DebugSettings::Targets
{
  public:
    // "Keyboard Type" 0..3 selects the panel driver's keybed type; anything
    // else its default.
    void SetKeyboardType(int type) override;
    // The voice pool's starts per tick and its stealing switch.
    int GetMaxNumberOfVoicesToStart() const override;
    void SetMaxNumberOfVoicesToStart(int count) override;
    void SetVoiceStealingEnabled(bool enabled) override;
    // Every performance's tracks take this MIDI channel; −1: their own.
    void SetForceInTrackMidiChannel(int channel) override;
    // The electric piano's type becomes editable.
    bool GetEnablePianoTypeEdit() const override;
    void SetEnablePianoTypeEdit(bool enabled) override;
    // Both performances of the smooth-transition manager.
    void Panic() override;

    static AppDebugSettingsTargets& GetInstance();
};
} // namespace Quorvane
