#pragma once

// Drives the tonewheel organ's components the way its patch will: voices of
// a test patch playing notes, their 48-byte model areas and patch slot 0's
// block in the real audio-rate image of the host interface.

#include "Bank/Program.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/tests/support/FixedShareRoute.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Quorvane::Testing
{
// Byte offsets of the organ's slices in its patch block and voice blocks.
constexpr std::size_t kTW3ManualSliceOffset = 24;
constexpr std::size_t kTW3TonewheelsSliceOffset = 28;
constexpr std::size_t kTW3PercussionSliceOffset = 44;
constexpr std::size_t kTW3OscPatchSliceOffset = 60;
constexpr std::size_t kTW3KeyClickSliceOffset = 104;
constexpr std::size_t kTW3OscVoiceSliceOffset = 32;

class TW3OrganTestRig
{
  public:
    static constexpr int kNumRigVoices = 128;

    TW3OrganTestRig() : mPatch(static_cast<TestProgramPatch*>(mModel.CreateProgramPatch(&mProgram)))
    {
        AudioTick::sCurrent = 1000;
        mHost = std::make_unique<DspSharedMemHostInterface>();
        if (!mHost->IsMapped())
        {
            std::fprintf(stderr, "the audio-rate image is not mapped\n");
            std::abort();
        }
        // Every byte the components leave alone must keep this.
        std::memset(&PatchBlock(), 0xAA, sizeof(PatchAudioRateParams));
        for (int v = 0; v < kNumRigVoices; ++v)
            std::memset(&VoiceBlock(v), 0xAA, sizeof(VoiceAudioRateParams));
    }
    ~TW3OrganTestRig()
    {
        for (VoiceInitialState*& state : mStates)
            if (state != nullptr)
                VoiceInitialStatePool::mInstance.Free(state);
        mPatch.reset();
        mHost.reset();
    }

    PatchAudioRateParams& PatchBlock() { return mHost->GetWorkingParams().patches[0]; }
    VoiceAudioRateParams& VoiceBlock(int v) { return mHost->GetWorkingParams().voices[v]; }
    template <class Slice> Slice* PatchSlice(std::size_t offset)
    {
        return reinterpret_cast<Slice*>(reinterpret_cast<unsigned char*>(&PatchBlock()) + offset);
    }
    template <class Slice> Slice* VoiceSlice(int v)
    {
        return reinterpret_cast<Slice*>(reinterpret_cast<unsigned char*>(&VoiceBlock(v)) +
                                        kTW3OscVoiceSliceOffset);
    }
    const unsigned char* Image()
    {
        return reinterpret_cast<const unsigned char*>(&mHost->GetWorkingParams());
    }
    std::size_t ImageSize() const { return sizeof(MutableAudioRateParams); }

    // Voice v plays `note` on MIDI channel index `channelIndex` (0 the
    // track's own channel) with the zone multiplier zoneQ14.
    Voice& StartVoice(int v, int channelIndex, int note, int32_t zoneQ14 = 16384)
    {
        if (mStates[v] != nullptr)
            VoiceInitialStatePool::mInstance.Free(mStates[v]);
        mStates[v] = VoiceInitialStatePool::mInstance.Acquire(
            mPatch.get(), MidiMessage::NoteOn(channelIndex + 1, note, 100));
        mStates[v]->zoneMultiplierQ14 = zoneQ14;
        mVoices[v].Init(mStates[v], false);
        return mVoices[v];
    }
    Voice& GetVoice(int v) { return mVoices[v]; }

  private:
    TempPlatformRoot mRoot;
    std::unique_ptr<DspSharedMemHostInterface> mHost;
    Program mProgram;
    TestVoiceModel mModel;
    std::unique_ptr<TestProgramPatch> mPatch;
    std::array<Voice, kNumRigVoices> mVoices;
    std::array<VoiceInitialState*, kNumRigVoices> mStates{};
};

using TW3TestRouteScope = FixedShareRouteScope;

inline void SetInternal(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace Quorvane::Testing
