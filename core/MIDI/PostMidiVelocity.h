#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane
{
namespace PostMidiVelocity
{
constexpr int kNumCurves = 9;

// Indexed by curve ("1 (Heavy)" .. "9 (Wide)") and then by velocity 0..127.
struct CurveTables
{
    static const uint8_t sCurves[kNumCurves][128];
};

// Applies the chosen velocity curve to note-on velocities during MIDI
// dispatch. Index and switch are written by the settings' change
// notifications while the sub-rate thread reads them: single atomic words.
class PostMidiVelocityConverter
{
  public:
    PostMidiVelocityConverter() = default;

    // Clamped to 0..8.
    void SetIndex(int index);
    int GetIndex() const { return mIndex.load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { mEnabled.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }

    // The curve's entry for a note-on while enabled, else the velocity as it is.
    int GetTableValue(bool noteOn, int velocity) const;

  private:
    std::atomic<int> mIndex{0};
    std::atomic<bool> mEnabled{false};
};
} // namespace PostMidiVelocity
} // namespace Quorvane
