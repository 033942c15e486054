#pragma once

#include "SubRate/VoiceModels/ProgramPatchBase.h"

#include <cstdint>
#include <vector>

namespace Quorvane
{
class MidiMessage;
class Voice;
struct VoiceInitialState;

// What the organ patches share, whichever base they build on: each
// patch's own override calls it.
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
// Checked at every recall in every build: a recall that breaks the rule is
// counted and told once on standard error (it runs off the sub-rate thread,
// so telling costs the slice nothing).
void CheckRecall(const char* modelName, bool sounding);
uint64_t GetNumberOfUnsafeRecalls();
} // namespace OrganProgramPatchSupport
} // namespace Quorvane
