#pragma once

// An organ patch outside any program slot over the real audio-rate image:
// it writes the host's spare block, its voices their blocks of the working
// image. The benchmark sets the patch up, then starts the voices.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Bank/Program.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoicePool.h"

namespace Quorvane::Bench
{
template <class Model, class Patch, int kVoices> struct OrganPatchBench
{
    OrganPatchBench()
    {
        Engine::GetInstance();
        AudioTick::sCurrent = 1000;
        host = std::make_unique<DspSharedMemHostInterface>();
        if (!host->IsMapped())
        {
            std::fprintf(stderr, "the audio-rate image is not mapped\n");
            std::abort();
        }
        patch.reset(static_cast<Patch*>(Model::GetInstance()->CreateProgramPatch(&program)));
    }
    ~OrganPatchBench()
    {
        for (VoiceInitialState* s : states)
            VoiceInitialStatePool::mInstance.Free(s);
        patch.reset();
        host.reset();
    }

    // Voice v plays note 36 + v on MIDI channel v % channels + 1.
    void StartVoices(int channels)
    {
        patch->DoInitializePatchSubRate();
        for (int v = 0; v < kVoices; ++v)
        {
            states[v] = VoiceInitialStatePool::mInstance.Acquire(
                patch.get(), MidiMessage::NoteOn(v % channels + 1, 36 + v, 100));
            VoicePool::mInstance.GetVoice(v).Init(states[v], false);
        }
    }
    void Trigger(int v)
    {
        Voice& voice = VoicePool::mInstance.GetVoice(v);
        patch->PreTriggerInitializeSubRateParams(&voice);
        patch->DoTriggerVoice(&voice);
    }
    static void SetInt(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Program program;
    std::unique_ptr<Patch> patch;
    VoiceInitialState* states[kVoices] = {};
};
} // namespace Quorvane::Bench
