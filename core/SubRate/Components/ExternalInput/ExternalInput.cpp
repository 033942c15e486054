/*
 * Connects an external input's parameters with the blocks it exchanges with the audio side.
 * Initialize clears the outgoing block and sets its performance slot; ProcessSubRate then feeds
 * the reported level to the meter and writes the source and mono mix. Store and Recall carry those
 * two settings, but not the measured level.
 */
#include "SubRate/Components/ExternalInput/ExternalInput.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
namespace
{
// The order is the meaning of the parameter's integer value: 0, the initial value, is "L + R".
constexpr StringListTable<int, int, 3> kMonoMixList{{"L + R", "L", "R"}};
} // namespace

ExternalInput::MonoMixParameterDescriptor::MonoMixParameterDescriptor()
    : FixedStringListParameterDescriptor("External Input Mono Mix", kMonoMixList.GetNames(), 3, &kMonoMixList)
{
}

const ExternalInput::MonoMixParameterDescriptor& ExternalInput::GetMonoMixDescriptor()
{
    // Built on the first call and shared by all instances, so the pointer registered with each
    // parameter stays valid.
    static const MonoMixParameterDescriptor descriptor;
    return descriptor;
}

ExternalInput::ExternalInput(ProgramPatchBase* patch, const char* name)
    : ServerObject(name), mSource("Source", patch != nullptr ? patch->GetPerformance() : nullptr, 0, "None"),
      mLevel("Level", 250)
{
    RegisterParameter(mSource);
    RegisterParameter(mMonoMix, "Mono Mix", &GetMonoMixDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mLevel, "Level", &*PeakLevelMeterParameterDescriptor::Instance, ParameterValue(0),
                      Enabled);
}

ExternalInput::~ExternalInput() = default;

void ExternalInput::HandleAdoptionByTrack(InstrumentTrack* track)
{
    // A null track also clears the source's performance.
    mSource.SetPerformance(track != nullptr ? track->GetPerformance() : nullptr);
}

void ExternalInput::Initialize(const SoundingInstrumentTrackData* trackData,
                               ExternalInputAudioRateParams* audio) const
{
    // Clearing has to come before the slot is written, or it would erase it.
    std::memset(audio, 0, sizeof(*audio));
    audio->performanceSlot =
        static_cast<uint8_t>(trackData != nullptr ? trackData->GetSstPerformanceIndex() : 0);
}

void ExternalInput::ProcessSubRate(ExternalInputAudioRateParams* audio,
                                   const ExternalInputAudioRateStatus* status)
{
    // The table's first entry is its minimum: silence needs no look-up.
    const int32_t value = status != nullptr && status->level > 0
                              ? PeakLevelMeterParameterDescriptor::MeterValueTable::Get()[status->level]
                              : PeakLevelMeterParameterDescriptor::kMinimum;
    // The level is only ever raised here, so a short peak is not overwritten by a quieter tick.
    if (value > mLevel.GetMeasuredValue())
        mLevel.SetMeasuredValue(value);
    mLevel.HandleMeterValueUpdated();
    // Without a status the previous echo stays in the block.
    if (status != nullptr)
        audio->echo = status->word;
    // The identifier is split into three bytes, lowest first: 0x123456 becomes 0x56, 0x34, 0x12.
    // Bits above the 24th are dropped.
    const auto id = static_cast<uint32_t>(mSource.GetMixerSignalIdentifier());
    audio->source[0] = static_cast<uint8_t>(id);
    audio->source[1] = static_cast<uint8_t>(id >> 8);
    audio->source[2] = static_cast<uint8_t>(id >> 16);
    audio->monoMix = static_cast<uint8_t>(mMonoMix.GetInt());
}

void ExternalInput::Store(TavuProtocolMessage::ExternalInput& message) const
{
    mSource.Store(*message.mutable_source());
    mMonoMix.StoreParameter(message.mutable_mono_mix_type());
}

void ExternalInput::Recall(const TavuProtocolMessage::ExternalInput& message)
{
    mSource.Recall(message.source());
    mMonoMix.RecallParameter(message.mono_mix_type());
}
} // namespace Quorvane
