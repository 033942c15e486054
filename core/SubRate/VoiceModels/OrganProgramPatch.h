#pragma once

#include "SubRate/VoiceModels/ProgramPatchBase.h"

#include <vector>

namespace Quorvane
{
class MidiMessage;
class Voice;
struct VoiceInitialState;

// What the organ patches share, whichever base they build on.
namespace OrganProgramPatchSupport
{
// The DSP sets the voice's first model status byte once its release has
// died away; the status answers this incarnation of the voice only.
bool IsVoiceReleaseComplete(const Voice* voice);
// One initial state a note: an organ key sounds one voice.
void AppendOneVoiceInitialState(ProgramPatchBase* patch, const MidiMessage& noteMessage,
                                std::vector<VoiceInitialState*>& states);
// A recall into a sounding patch must not race the sub-rate thread: it runs
// on that thread (its task queue) or while the thread is held off.
bool RecallMayTouchSoundingPatch();
} // namespace OrganProgramPatchSupport

// An organ patch: one voice per held key, triggered on key-on only, no half
// damper, legato, unison or exclusive groups, and no per-voice list pass.
template <class Base> class OrganProgramPatch : public Base
{
  public:
    using Base::Base;

    bool CanDoHalfDamper() const override { return false; }
    bool CanDoTriggerOnKeyOff() const override { return false; }
    bool CanDoMonoLegato() const override { return false; }
    bool CanDoUnison() const override { return false; }
    bool CanDoChord() const override { return true; }
    int GetTriggerType(int /*note*/) const override { return 1; }
    int GetExclusiveGroup(int /*note*/) const override { return 0; }
    bool IsVoiceReleaseComplete(Voice* voice) const override
    {
        return OrganProgramPatchSupport::IsVoiceReleaseComplete(voice);
    }

    void DoProcessVoiceListSubRate(Voice* /*first*/, int /*count*/) override {}
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override
    {
        OrganProgramPatchSupport::AppendOneVoiceInitialState(this, noteMessage, states);
    }
};
} // namespace Quorvane
