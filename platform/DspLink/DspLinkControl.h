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
// A patch slot's status reports these 16 bits at byte 4 + 2 x word (word
// 0 .. 57, after the activation count) from the next tick on: the status a
// patch's model reads, such as an external input's echo and level.
bool SetPatchStatusWord(int patch, int word, uint16_t bits);
// Makes the named call ("PROC_load", "NOTIFY_register", ...) fail with status.
void FailCall(const std::string& name, DspLinkStatus status);
// The calls made since the last Reset, in order.
std::vector<std::string> CalledFunctions();
pid_t DspProcessId();
// Stops a running DSP and forgets all state and injections.
void Reset();
} // namespace Quorvane::Platform::DspLinkControl
