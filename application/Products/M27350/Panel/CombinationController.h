#pragma once

#include <mutex>

namespace Quorvane::M27350
{
// Gives a pair of switches a second meaning while both are held: latched
// from the moment both are seen down until both are seen up again, so that
// letting go of one does not fall back to single-switch behaviour.
class CombinationController
{
  public:
    CombinationController(int firstSwitchId, int secondSwitchId);

    // Re-evaluates the latch from the recorded switch states.
    bool JudgeCombinationState();
    // Judges, then calls the matching operation; true while latched.
    bool ProcessCombination();

  protected:
    virtual void ProcessCombinationOn() = 0;
    virtual void ProcessCombinationOff() = 0;
    // Never deleted through this base.
    ~CombinationController() = default;

    // One lock per pair, shared by both switches: each steps from its timer
    // and from "Front Panel".
    std::mutex& PairMutex() const;

    int GetFirstSwitchId() const { return mFirstSwitchId; }
    int GetSecondSwitchId() const { return mSecondSwitchId; }

  private:
    int mFirstSwitchId;
    int mSecondSwitchId;
    bool mLatched = false;
};
} // namespace Quorvane::M27350
