/*
 * Sends a short fixed table of register writes to the codec over I2C, opening and closing the bus
 * within one call. Both functions return nothing, so a failure shows only in the printed text.
 */
#include "Engine/AudioCodec.h"

#include "platform/I2c/I2c.h"
#include "platform/PhysicalMemory/StandInPath.h"

#include <cstdint>
#include <cstdio>

namespace
{
// The codec's descriptor while it is being configured.
int sCodecFd = -1;

constexpr int kCodecAudioSlave = 0x49;

struct RegisterWrite
{
    uint8_t reg;
    uint8_t value;
};
constexpr RegisterWrite kClockOutput[] = {
    {0x01, 0xA2}, // CODEC_MODE
    {0x3A, 0x16}, // APLL_CTL
    {0x0E, 0x03}, // AUDIO_IF
};
} // namespace

void CCClockStart()
{
    std::printf("Configuring CC Clock output...");
    // The text has no newline yet, so line-buffered output would hold it back during the bus work.
    std::fflush(stdout);
    const std::string device = Quorvane::Platform::StandInPath("/dev/i2c-1");
    sCodecFd = Quorvane::Platform::I2cOpen(device.c_str());
    // Descriptor 0 is a valid descriptor.
    if (sCodecFd < 0)
    {
        std::printf("Can't open device\n");
        return;
    }
    // The slave is chosen once, before the loop, because the messages below carry no address.
    if (Quorvane::Platform::I2cSelectSlave(sCodecFd, kCodecAudioSlave) < 0)
    {
        std::fflush(stdout);
        std::perror("Error using ioctl error: ");
        Quorvane::Platform::I2cClose(sCodecFd);
        sCodecFd = -1;
        return;
    }
    for (const RegisterWrite& write : kClockOutput)
    {
        // Register first, then value: the first entry goes out as 0x01, 0xA2.
        const uint8_t bytes[2] = {write.reg, write.value};
        if (Quorvane::Platform::I2cWrite(sCodecFd, bytes, sizeof bytes) != 2)
            std::printf("Error writing to i2c\n");
    }
    Quorvane::Platform::I2cClose(sCodecFd);
    sCodecFd = -1;
    std::printf("done\n");
}

void AudioCodec_I2cSetting()
{
    CCClockStart();
    std::printf("---Complete JexCombo Codec Setting---\n");
}
