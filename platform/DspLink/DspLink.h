#pragma once

// The host's side of the DSP loader and notification link. On the board this
// is the vendor's user library; here the DSP program is a separate process
// started from the loaded path, and its notifications arrive over a socket
// on a thread of the link, as they would on the library's own thread.

#include <cstdint>

using DspLinkStatus = int32_t;

// Statuses from 0x8000 to 0x8500 count as success.
constexpr DspLinkStatus DSPLINK_SOK = 0x8000;
constexpr DspLinkStatus DSPLINK_EFAIL = 0x9001;
constexpr DspLinkStatus DSPLINK_EWRONGSTATE = 0x9002;
constexpr DspLinkStatus DSPLINK_EFILE = 0x9003;
constexpr DspLinkStatus DSPLINK_ESPAWN = 0x9004;
constexpr DspLinkStatus DSPLINK_EINVALIDARG = 0x9005;

constexpr bool DspLinkSucceeded(DspLinkStatus status)
{
    return status >= 0x8000 && status <= 0x8500;
}

// (event number, registration argument, payload)
using DspLinkNotifyCallback = void (*)(uint32_t eventNumber, void* argument, uint32_t payload);

struct DspLinkConfiguration
{
    uint32_t processorCount;
};

DspLinkStatus PROC_setup(const DspLinkConfiguration* configuration);
DspLinkStatus PROC_attach(unsigned long processorId, void* attributes);
DspLinkStatus PROC_load(unsigned long processorId, const char* executablePath, int argc, char** argv);
DspLinkStatus PROC_start(unsigned long processorId);
DspLinkStatus PROC_stop(unsigned long processorId);
DspLinkStatus PROC_detach(unsigned long processorId);
DspLinkStatus PROC_destroy();
DspLinkStatus NOTIFY_register(unsigned long processorId, uint32_t lineId, uint32_t eventNumber,
                              DspLinkNotifyCallback callback, void* argument);
