#pragma once

#include "Engine/DebugSettings.h"

namespace Quorvane
{
// The debug settings' switches that this program's parts act on; the rest
// keep their built-in behaviour.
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

    static AppDebugSettingsTargets& GetInstance();
};
} // namespace Quorvane
