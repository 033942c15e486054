#pragma once

#include <cstdint>
#include <mutex>

namespace Quorvane
{
class Program;
} // namespace Quorvane

namespace Quorvane::M27350
{
// The player's live settings kept while a performance reloads its tracks'
// stored programs: the organ registration (one record for all three organ
// models, converted between them), the electric piano's vibrato and the
// key/layer macros. A save runs where the reload is asked for, the restore
// later on the sub-rate thread when the reloaded program is in place.
class ProgramCarryOver
{
  public:
    static constexpr int kNumOrganSlots = 26;
    static constexpr int kNumMacros = 9;
    static constexpr int kOrganTrack = 0;
    static constexpr int kElectricPianoTrack = 1;
    static constexpr int kKeyLayerTrack = 3;

    struct Record
    {
        int32_t organ[kNumOrganSlots] = {};
        // A slot whose object was missing at the last save is not restored.
        bool organValid[kNumOrganSlots] = {};
        uint8_t electricPianoVibrato = 0;
        int32_t macros[kNumMacros] = {};
        bool macroValid[kNumMacros] = {};
    };

    void Save(int trackIndex, Program& program);
    void Restore(int trackIndex, Program& program);
    Record GetRecord() const;

  private:
    mutable std::mutex mMutex; // held only to copy the record
    Record mRecord;
};
} // namespace Quorvane::M27350
