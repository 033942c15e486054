#pragma once

// Test and PC-run controls of the DSP link stand-in: virtual time, stalls,
// silence and failure injection. Nothing on the board corresponds to them.

#include "platform/DspLink/DspLink.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Quorvane::Platform::DspLinkControl
{
// Before PROC_start: the DSP waits for RunTicks instead of keeping time.
void SetVirtualTime(bool on);
// Ticks to run as soon as the DSP is up (queued when it is not started yet).
void QueueTicks(unsigned count);
// Virtual time: runs count ticks and returns once their notifications have
// been handled; false when the DSP did not answer in time or is gone.
bool RunTicks(unsigned count, int timeoutMs = 10000);
// The DSP stops ticking altogether (no consumption, status or notification).
bool SetStalled(bool stalled);
// The DSP keeps ticking but sends no notifications.
bool SetMuted(bool muted);
// The status of one effect slot reports a gain reduction (Q15, 0 = none) for
// a channel (0 left, 1 right) from the next tick on, with a tick counter.
bool SetEffectGainReduction(int slot, int channel, uint16_t reduction);
// A voice's status reports this level (Q15) in one of its 16 level words,
// and every voice's status this cost, from the next tick on.
bool SetVoiceLevel(int voice, int word, uint16_t level);
bool SetVoiceCost(uint32_t cost);
// A voice's model status (8 half-words) or a patch slot's status after its
// activation word (58 half-words) reports this value in one half-word from
// the next tick on.
bool SetVoiceModelStatus(int voice, int halfWord, uint16_t value);
bool SetPatchStatus(int slot, int halfWord, uint16_t value);
// The DSP plays the sample-playing voices itself and reports their play
// positions and ends (on by default in real time, off in virtual time).
bool SetVoicePlayback(bool on);
// Called once, on the link's thread, when the DSP program ended by itself
// (killed or exited, not stopped by PROC_stop), after it was reaped and
// reported: it will notify no more. The board's library has no such report;
// there a DSP that fails only stops notifying. Reset clears it.
using EndListener = void (*)();
void SetEndListener(EndListener listener);
// Makes the named call ("PROC_load", "NOTIFY_register", ...) fail with status.
void FailCall(const std::string& name, DspLinkStatus status);
// The calls made since the last Reset, in order.
std::vector<std::string> CalledFunctions();
pid_t DspProcessId();
// Stops a running DSP and forgets all state and injections.
void Reset();
} // namespace Quorvane::Platform::DspLinkControl
