#pragma once

#include "UI/PanelDriver/ProductPanelBase.h"

namespace Quorvane::M27350
{
// The product's panel application 0: it follows "|M27350|Panel Mode" and
// builds the handler set of each mode, switches the MIDI router on and
// starts the organ type checker.
class M27350Panel : public ProductPanelBase
{
  public:
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";
    static constexpr const char* kEnableMidiRouterPath = "|M27350|Enable MIDI Router";
    static constexpr const char* kIgnoreNoteOnPath = "|M27350|Keyboard|Ignore Note On";
    static constexpr int kNumModes = 23;
    // The knobs whose positions a new mode is given at once.
    static constexpr int kRecalledAnalogIds[2] = {3, 4};

    M27350Panel();
    ~M27350Panel() override;

    // Null outside 0..22 and for the modes this build has no set for.
    EventHandlerBase* MakeHandler(int mode) override;
    void RecallHardAnalogValue() override;
};
} // namespace Quorvane::M27350
