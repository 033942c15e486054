/*
 * Declares the handlers that solo or layer the four instrument sections from their panel switches.
 * The middle class receives each event and does the shared steps, then hands it to the concrete
 * class, which chooses between a shifted setting mode and the base class's selection logic. The
 * concrete constructors supply the switch id and the matching section number.
 */
#pragma once

#include <array>

#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// A section switch solos its section's track; two held together layer
// exactly those two ("Combi"). Every press cancels the keyboard split.
class SwitchHandler_PartSelectBase : public EventHandlerBase::SwitchHandlerBase
{
  public:
    static constexpr int kNumSections = 4;
    // Section switches are numbered in a row from here, so a section is its switch id minus 7:
    // switch 10 is section 3.
    static constexpr int kFirstSectionSwitchId = 7;
    static constexpr const char* kCombiState = "Combi";
    static constexpr const char* kKeyboardSplitPath = "|M27350|Keyboard|Split";
    static constexpr const char* kPerformancePath = "|Current Performance|Object";
    static constexpr const char* kPanelModePath = "|M27350|Panel Mode";

    explicit SwitchHandler_PartSelectBase(int switchId);

    // The state names are passed in and must be ones added with AddState. The base implementation
    // does not read the last two parameters.
    virtual bool HandleEventPartSelect(const TavuProtocolMessage::SwitchEvent& event, const char* normalState,
                                       const char* combinationState, bool flag, int unused);
    // Takes 0 to 3, which is also the number of the track that a solo enables.
    virtual void SetButtonSection(int section) { mButtonSection = section; }

    // Reads the switches held now, whichever handler asks.
    static void GetAllStates(std::array<int, kNumSections>& states);
    static int CountButtonOn();

  protected:
    int mButtonSection = 0;
    // Section On/Off of the four sections, then the panel mode.
    std::array<int, kNumSections + 1> mCommonIndices{};

  private:
    int CountBoundCommonParameters() const;
    static void SetAllSectionStates(const char* state);
};

class SwitchHandler_NormalPartSelectBase : public SwitchHandler_PartSelectBase
{
  public:
    using SwitchHandler_PartSelectBase::SwitchHandler_PartSelectBase;

    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override;
    // Called only while the current state is enabled and, on a press, after the keyboard split has
    // been cleared.
    virtual bool HandleEventLocal(const TavuProtocolMessage::SwitchEvent& event) = 0;

  protected:
    // With shift held a press opens the setting mode, if the section has one.
    bool HandleWithShiftMode(const TavuProtocolMessage::SwitchEvent& event, int mode);
};

class SwitchHandler_PartSelect_Organ : public SwitchHandler_NormalPartSelectBase
{
  public:
    SwitchHandler_PartSelect_Organ();
    bool HandleEventLocal(const TavuProtocolMessage::SwitchEvent& event) override;
};

class SwitchHandler_PartSelect_E_Piano : public SwitchHandler_NormalPartSelectBase
{
  public:
    SwitchHandler_PartSelect_E_Piano();
    bool HandleEventLocal(const TavuProtocolMessage::SwitchEvent& event) override;
};

class SwitchHandler_PartSelect_Piano : public SwitchHandler_NormalPartSelectBase
{
  public:
    SwitchHandler_PartSelect_Piano();
    bool HandleEventLocal(const TavuProtocolMessage::SwitchEvent& event) override;
};

class SwitchHandler_PartSelect_KeyLayer : public SwitchHandler_NormalPartSelectBase
{
  public:
    SwitchHandler_PartSelect_KeyLayer();
    bool HandleEventLocal(const TavuProtocolMessage::SwitchEvent& event) override;
};
} // namespace Quorvane::M27350
