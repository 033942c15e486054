#pragma once

#include "platform/PhysicalMemory/StandInPath.h"

#include <cstdint>
#include <string>

namespace Quorvane::Platform
{
// What the DSP stand-in counts while it runs, in a file of its own beside the
// memory windows, so that tests (also from outside the host process) can see
// whether the host kept the ring protocol. Little-endian 64-bit counters.
struct DspProgramStats
{
    uint64_t ticks;          // ticks run
    uint64_t notifications;  // tick notifications sent
    uint64_t blocksConsumed; // ring blocks taken
    uint64_t underruns;      // ticks that found no new block
    uint64_t outOfOrder;     // violation: a block whose tick did not rise
    uint64_t overruns;       // violation: more than four blocks unconsumed
    uint64_t tickGaps;       // blocks whose tick skipped (legal when the host catches up)
    int64_t lastBlockTick;   // tick of the last block taken
};
static_assert(sizeof(DspProgramStats) == 64);

inline std::string DspProgramStatsPath()
{
    return StandInPath("/dev/shm/quorvane-dsp-stats");
}

// Messages on the link socket between host and DSP stand-in: 8 bytes each.
enum class DspLinkMessage : uint32_t
{
    Notify = 1,    // DSP -> host: tick notification, value = tick
    Done = 2,      // DSP -> host: the ticks asked for have run
    RunTicks = 10, // host -> DSP (virtual time): run value ticks, then Done
    Stall = 11,    // host -> DSP: value 1 stops ticking altogether
    Mute = 12,     // host -> DSP: value 1 keeps ticking without notifications
    Quit = 13,     // host -> DSP: end the program
    // host -> DSP: value = slot | channel << 8 | reduction << 16; from then
    // on the slot's status reports that gain reduction (Q15) for the channel
    GainReduction = 14,
    // host -> DSP: value = voice | word << 7 | level << 16; from then on the
    // voice's status reports that level (Q15) in that of its 16 level words
    VoiceLevel = 15,
    // host -> DSP: value = the cost word every voice's status reports
    VoiceCost = 16,
    // host -> DSP: value = voice | half-word << 7 | v << 16; from then on
    // the voice's model status (bytes 48 to 63 of its record) reports v in
    // that of its 8 half-words (a PCM play position, say)
    VoiceModelStatus = 17,
    // host -> DSP: value = slot | half-word << 6 | v << 16; from then on the
    // patch slot's status reports v in that of the 58 half-words after its
    // activation word (the damper noises' states, say)
    PatchStatus = 18,
    // host -> DSP: value 1: the DSP plays the sample players of the PCM
    // synthesizer's and the piano's voices and the electric piano's release
    // noises itself and reports their play positions and ends, and the piano
    // voices' level words; 0: their model status and levels are only what
    // VoiceModelStatus and VoiceLevel give. On when the DSP keeps time, off
    // in virtual time, where a test gives those reports.
    PlayVoices = 19
};
struct DspLinkRecord
{
    uint32_t kind;
    uint32_t value;
};
static_assert(sizeof(DspLinkRecord) == 8);

constexpr const char* kDspLinkFdVariable = "QUORVANE_DSP_LINK_FD";
constexpr const char* kDspVirtualTimeVariable = "QUORVANE_DSP_VIRTUAL_TIME";

} // namespace Quorvane::Platform
