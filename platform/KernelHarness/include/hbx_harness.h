// Test side of the kernel harness: the framework stand-in's channels,
// scanners and call log, the platform information, and knobs that fail
// allocations and user copies. Everything here is process-wide, as the
// kernel modules' state is; Reset() returns it to a fresh boot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quorvane::KernelHarness
{

struct ChannelWrite
{
    std::string channel;
    std::vector<uint8_t> bytes;
};

struct GpioLevel
{
    uint64_t timeMicroseconds;
    int level;
};

// Clears every framework record, log and knob and the virtual clock.
void Reset();

// Framework and kernel calls in order, one line each ("name arg arg ...").
// Channel writes and channel-id lookups are kept apart (Writes()).
const std::vector<std::string>& Calls();
void ClearCalls();

const std::vector<ChannelWrite>& Writes();
void ClearWrites();

// Channel id that the framework gave a channel, or -1 when it has none.
int32_t ChannelId(const std::string& name);
// The framework answers channel-id lookups for this name with a failure.
void HideChannel(const std::string& name);
// Each write call to the channel takes at most this many bytes (0 takes
// nothing); a negative value makes every write fail with that error.
void SetChannelWriteLimit(const std::string& name, int32_t limit);
// Number of hbx_channel_write calls made to the channel so far.
uint32_t ChannelWriteCalls(const std::string& name);

// Delivers bytes that arrived on a channel to the data processors of every
// scanner that lists it, or of the named scanner. The bytes a processor
// reported as partial are handed over again in front of the next delivery.
// Returns the number of processors called.
int Inject(const std::string& channel, const std::vector<uint8_t>& bytes, const std::string& scanner = "");
// The framework's controller-reset broadcast for a channel.
int Broadcast(const std::string& channel);

bool ScannerExists(const std::string& name);
bool ScannerRunning(const std::string& name);
std::vector<std::string> ScannerChannels(const std::string& name);

// Platform information; std::nullopt removes the property.
void SetPlatformProperty(const std::string& name, std::optional<uint32_t> value);

// Allocations fail from now on (true) or succeed (false).
void SetAllocationFailure(bool fail);
// The next `successes` user copies in that direction succeed, the rest
// fail; -1 never fails.
void SetCopyToUserFailureAfter(int successes);
void SetCopyFromUserFailureAfter(int successes);

uint64_t VirtualTimeMicroseconds();
std::vector<GpioLevel> GpioTimeline(unsigned gpio);

} // namespace Quorvane::KernelHarness
