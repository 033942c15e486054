/*
 * Maps the raw-MIDI interface onto libasound, turning ALSA's negative results into false or null
 * when listing and opening. Listing goes through a control handle that the caller opens for each
 * card and must close; it travels as void* so that ALSA types stay out of the interface. Ports are
 * opened separately by id and own their handle until destroyed.
 */
#include "MIDI/AlsaRawMidiBackend.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <vector>

namespace Quorvane
{
namespace
{
class AlsaRawMidiPort : public RawMidiPort
{
  public:
    explicit AlsaRawMidiPort(snd_rawmidi_t* handle) : mHandle(handle) {}
    ~AlsaRawMidiPort() override { snd_rawmidi_close(mHandle); }

    ssize_t Read(void* buffer, size_t size) override { return snd_rawmidi_read(mHandle, buffer, size); }
    ssize_t Write(const void* data, size_t size) override { return snd_rawmidi_write(mHandle, data, size); }

  private:
    snd_rawmidi_t* mHandle;
};
} // namespace

bool AlsaRawMidiBackend::NextCard(int& card)
{
    // A card of -1 asks for the first one. After the last card ALSA sets it back to -1 and still
    // succeeds, so callers must test both.
    return snd_card_next(&card) >= 0;
}

void* AlsaRawMidiBackend::OpenControl(int card)
{
    snd_ctl_t* control = nullptr;
    const std::string name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&control, name.c_str(), 0) < 0)
        return nullptr;
    return control;
}

void AlsaRawMidiBackend::CloseControl(void* control)
{
    if (control != nullptr)
        snd_ctl_close(static_cast<snd_ctl_t*>(control));
}

bool AlsaRawMidiBackend::NextDevice(void* control, int& device)
{
    return snd_ctl_rawmidi_next_device(static_cast<snd_ctl_t*>(control), &device) >= 0;
}

bool AlsaRawMidiBackend::GetInfo(void* control, int device, bool input, int subdevice, Info& info)
{
    // The record's size is known only at run time, hence a byte buffer, which also frees itself on
    // both returns.
    std::vector<unsigned char> storage(snd_rawmidi_info_sizeof(), 0);
    auto* record = reinterpret_cast<snd_rawmidi_info_t*>(storage.data());
    snd_rawmidi_info_set_device(record, device);
    snd_rawmidi_info_set_stream(record, input ? SND_RAWMIDI_STREAM_INPUT : SND_RAWMIDI_STREAM_OUTPUT);
    snd_rawmidi_info_set_subdevice(record, subdevice);
    // Device, stream and subdevice select what is filled in; a device without this direction fails
    // here.
    if (snd_ctl_rawmidi_info(static_cast<snd_ctl_t*>(control), record) < 0)
        return false;
    info.subdeviceCount = static_cast<int>(snd_rawmidi_info_get_subdevices_count(record));
    const char* name = snd_rawmidi_info_get_name(record);
    const char* subdeviceName = snd_rawmidi_info_get_subdevice_name(record);
    info.name = name != nullptr ? name : "";
    info.subdeviceName = subdeviceName != nullptr ? subdeviceName : "";
    return true;
}

std::unique_ptr<RawMidiPort> AlsaRawMidiBackend::Open(const std::string& portId, bool input)
{
    snd_rawmidi_t* handle = nullptr;
    // Non-blocking mode makes reads and writes return at once, with a negative error when no byte
    // can move.
    const int result = input ? snd_rawmidi_open(&handle, nullptr, portId.c_str(), SND_RAWMIDI_NONBLOCK)
                             : snd_rawmidi_open(nullptr, &handle, portId.c_str(), SND_RAWMIDI_NONBLOCK);
    if (result < 0 || handle == nullptr)
        return nullptr;
    return std::make_unique<AlsaRawMidiPort>(handle);
}
} // namespace Quorvane
