#pragma once

namespace Quorvane
{
// The sound model's answers to the voice framework (VoiceModelHost): what
// the patches, voices and allocators ask of their Program and of the
// SoundingInstrumentTrackData that plays them.
class BankVoiceModelHost
{
  public:
    // Programs and sounding data install it when made; it is also
    // installed before main wherever they are linked.
    static void Install();
};
} // namespace Quorvane
