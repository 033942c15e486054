/*
 * Fills the voice block of a held key, updates it through the key's life and counts the tones each
 * busbar carries. TriggerVoice settles the manual and the shifted note first, because the harmonic
 * and contact steps read both from the voice state; then it adds the sounding harmonics to the
 * patch's counters. ReleaseVoice rewrites the contacts for the opening key but leaves harmonics
 * and counters as they are. FreeVoice takes the same harmonics off again, so each trigger needs
 * one matching free, with the block's manual and harmonics unchanged in between.
 */
#include "SubRate/Components/ComboOrganKey/JexBelvontaineKey.h"

#include "SubRate/Modulation/ModulationSource.h"

#include <algorithm>

namespace Quorvane
{
// clang-format off
const float JexBelvontaineKey::sJexBelvontaineKeyContactSpreadFactors[49][5] = {
    {0.66f, 0.0f, 0.39f, 1.27f, 0.46f},
    {0.98f, 0.33f, 0.3f, 0.26f, 0.09f},
    {1.13f, 0.27f, 0.47f, 0.59f, 0.0f},
    {0.8f, 0.09f, 0.83f, 0.27f, 0.26f},
    {0.92f, 0.09f, 0.71f, 0.29f, 0.69f},
    {0.39f, 0.35f, 0.59f, 0.38f, 0.09f},
    {0.36f, 0.33f, 0.0f, 0.89f, 0.48f},
    {1.04f, 0.44f, 0.0f, 1.04f, 1.19f},
    {0.77f, 0.11f, 0.52f, 0.5f, 0.14f},
    {0.0f, 0.63f, 0.36f, 0.89f, 0.62f},
    {0.54f, 0.09f, 0.26f, 0.71f, 1.31f},
    {1.12f, 0.0f, 0.76f, 1.22f, 1.29f},
    {0.7f, 0.0f, 0.43f, 1.03f, 1.22f},
    {0.75f, 0.0f, 0.77f, 0.71f, 0.6f},
    {0.3f, 0.77f, 0.77f, 0.0f, 0.33f},
    {1.31f, 0.37f, 0.11f, 0.17f, 0.52f},
    {0.91f, 0.37f, 0.0f, 1.21f, 0.96f},
    {1.29f, 0.19f, 0.3f, 0.06f, 0.54f},
    {1.2f, 0.0f, 0.83f, 0.97f, 0.67f},
    {0.66f, 0.21f, 0.0f, 0.93f, 1.25f},
    {0.47f, 0.33f, 0.0f, 1.01f, 1.22f},
    {1.16f, 0.0f, 0.89f, 0.57f, 1.1f},
    {0.09f, 0.69f, 0.66f, 0.71f, 0.77f},
    {0.61f, 0.37f, 0.1f, 1.0f, 0.84f},
    {0.77f, 0.18f, 0.06f, 0.32f, 0.41f},
    {0.9f, 0.21f, 0.51f, 0.25f, 0.1f},
    {0.8f, 0.0f, 1.01f, 1.08f, 0.12f},
    {1.13f, 0.0f, 0.6f, 1.01f, 0.74f},
    {0.75f, 0.0f, 0.54f, 0.72f, 0.81f},
    {0.35f, 0.03f, 0.2f, 0.3f, 0.39f},
    {0.93f, 0.41f, 0.51f, 0.42f, 0.0f},
    {0.56f, 0.0f, 0.92f, 0.62f, 0.54f},
    {1.08f, 0.09f, 0.36f, 0.39f, 0.33f},
    {0.99f, 0.0f, 0.24f, 0.84f, 0.51f},
    {0.1f, 0.69f, 0.34f, 0.13f, 0.28f},
    {0.19f, 0.7f, 0.11f, 0.4f, 0.94f},
    {0.63f, 0.09f, 1.07f, 0.12f, 0.51f},
    {0.2f, 0.29f, 0.23f, 0.11f, 0.2f},
    {0.21f, 0.48f, 0.06f, 0.6f, 0.63f},
    {0.24f, 0.09f, 0.18f, 0.03f, 0.84f},
    {0.38f, 0.46f, 0.0f, 0.79f, 1.22f},
    {0.95f, 0.68f, 0.0f, 1.04f, 0.69f},
    {0.74f, 0.49f, 0.33f, 0.8f, 0.0f},
    {1.09f, 0.0f, 1.01f, 0.59f, 0.11f},
    {0.95f, 0.72f, 0.09f, 0.33f, 0.38f},
    {0.93f, 1.29f, 0.48f, 0.06f, 0.34f},
    {1.06f, 0.52f, 0.44f, 0.11f, 0.68f},
    {1.19f, 0.0f, 0.3f, 0.36f, 0.84f},
    {0.0f, 0.3f, 0.43f, 0.36f, 0.77f},
};

// Holds each number from 0 to 48 once, so the lower manual uses the same spread rows as the upper
// in another order: lower note 48 has index 0 and takes row 38. The result indexes the factor
// table directly, so entries must stay within 0 to 48.
const uint8_t JexBelvontaineKey::sJexBelvontaineLowerKeyIndexMap[49] = {
    38, 8, 22, 43, 37, 11, 7, 48, 30, 42, 44, 47, 23, 2, 17, 36, 3, 28, 4, 9, 20, 19, 21, 13, 27,
    12, 40, 32, 14, 31, 1, 26, 6, 25, 39, 33, 5, 24, 45, 46, 16, 18, 34, 0, 15, 10, 35, 41, 29};
// clang-format on

const uint8_t JexBelvontaineKey::sJexBelvontaineLowerHarmonicBusbars[8] = {0, 1, 2, 4, 3, 3, 3, 3};
// Harmonics share busbars: here 5 1/3' and 1 3/5' both load busbar 3. In the lower table just
// above, busbar 4 belongs to 5 1/3' alone, which does not sound on that manual, so lower keys load
// busbars 0 to 3.
const uint8_t JexBelvontaineKey::sJexBelvontaineUpperHarmonicBusbars[8] = {0, 1, 2, 3, 4, 4, 3, 4};

namespace JexBelvontaineKeyImpl
{
// 16', 8', 4', 5 1/3', 2 2/3', 2', 1 3/5', 1'.
constexpr int kHarmonicIntervals[8] = {-12, 0, 12, 7, 19, 24, 28, 36};
// The highest pitch each harmonic still sounds at; 5 1/3' only on the upper manual.
constexpr int kHarmonicTopPitches[8] = {1000, 1000, 1000, 1000, 119, 120, 119, 120};
constexpr int kUpperOnlyHarmonic = 3;

// Brings a note into 0 to 127 by whole octaves, so its pitch class survives. Below the range it
// lands in the lowest octave (-1 becomes 11), above it in 116 to 127 (128 becomes 116, 139 becomes
// 127 and 140 is 116 again). The inner + 12 is needed because % keeps the sign of a negative n.
int FoldNote(int n)
{
    if (n < 0)
        return ((n % 12) + 12) % 12;
    if (n > 127)
        return 116 + (n - 128) % 12;
    return n;
}

// Anything other than lower counts as upper, so the result can index the two manuals whatever byte
// the block holds.
int ManualOfRecord(const JexBelvontaineKeyAudioRateParams& block)
{
    return block.manualIndex == JexBelvontaineManualLower ? JexBelvontaineManualLower
                                                          : JexBelvontaineManualUpper;
}

// Bounds the signed byte from the block before it is used as a loop count over the contacts array.
int NumContactsOf(const JexBelvontaineKeyAudioRateParams& block)
{
    return std::clamp<int>(block.numContacts, 0, JexBelvontaineKeyAudioRateParams::kMaxContacts);
}
} // namespace JexBelvontaineKeyImpl

// This key adds no settings of its own, so the common message holds all there is to store.
void JexBelvontaineKey::Store(TavuProtocolMessage::JexBelvontaineKey& message) const
{
    ComboOrganKey::Store(*message.mutable_common());
}

void JexBelvontaineKey::Recall(const TavuProtocolMessage::JexBelvontaineKey& message)
{
    ComboOrganKey::Recall(message.common());
}

void JexBelvontaineKey::InitializePatch(JexBelvontaineKeyPatchSubRateParams* patch) const
{
    // Has to run before the first trigger, since the counters are otherwise only counted up and
    // down. Running it while keys are held forgets their tones.
    patch->busbarToneCounter = JexBelvontaineBusbarToneCounter{};
}

int JexBelvontaineKey::GetManualIndex(const ModulationSourceData* voice,
                                      const JexBelvontaineManualSubRateOutputs& outputs)
{
    // A fixed channel wins over the split, and the split over the selected manual. The split
    // compares the note as played, before any octave shift, and the split key itself belongs to
    // the upper manual: with a split at 60, note 60 is upper and 59 lower.
    switch (voice->GetChannelIndex())
    {
    case 1:
        return JexBelvontaineManualLower;
    case 2:
        return JexBelvontaineManualUpper;
    default:
        break;
    }
    if (outputs.splitOn)
        return voice->GetNoteNumber() >= outputs.splitPointKey ? JexBelvontaineManualUpper
                                                               : JexBelvontaineManualLower;
    return outputs.manualIndex == JexBelvontaineManualLower ? JexBelvontaineManualLower
                                                            : JexBelvontaineManualUpper;
}

uint8_t JexBelvontaineKey::GetKeyIndex(int note, int manual)
{
    const auto n = static_cast<uint32_t>(note);
    // Notes 48 to 96 map straight to 0 to 48. Others are scattered over the same 49 rows by a
    // formula that also depends on the manual, so a note gets the same row each time. Note 100
    // gives 10700 % 49 = 18 on the upper manual; on the lower it gives 10500 % 49 = 14, which the
    // map turns into 17.
    const uint32_t index =
        note >= 48 && note <= 96 ? n - 48 : (n * (n + 2u * static_cast<uint32_t>(manual) + 5u)) % 49u;
    return manual == JexBelvontaineManualLower ? sJexBelvontaineLowerKeyIndexMap[index]
                                               : static_cast<uint8_t>(index);
}

void JexBelvontaineKey::TriggerVoice(const ModulationSourceData* voice,
                                     JexBelvontaineKeyVoiceSubRateParams* state,
                                     JexBelvontaineKeyAudioRateParams* block,
                                     JexBelvontaineKeyPatchSubRateParams* patch,
                                     const JexBelvontaineManualSubRateOutputs& outputs) const
{
    *state = JexBelvontaineKeyVoiceSubRateParams{JexBelvontaineManualUpper, 60, 0};
    // Clears what an earlier voice left in the block. Quick release and steal can only raise this
    // value, so without the reset a new key would start with the old fade.
    block->fastFade = 0;
    block->gate = 1;
    const int manual = GetManualIndex(voice, outputs);
    // The shift depends on the manual, so the manual must be known first. The folded note feeds
    // both the harmonics and the key index, so an octave shift also changes which spread row the
    // key uses.
    const int note =
        JexBelvontaineKeyImpl::FoldNote(voice->GetNoteNumber() + 12 * outputs.octaveShift[manual]);
    state->manualIndex = static_cast<int8_t>(manual);
    state->note = static_cast<uint8_t>(note);
    block->manualIndex = static_cast<int8_t>(manual);
    SetHarmonicParams(state, block);
    SetKeyOnContactParams(voice, state, block);
    JexBelvontaineBusbarToneCounter::Manual& counts = patch->busbarToneCounter.manuals[manual];
    for (const JexBelvontaineKeyHarmonicAudioRateParams& harmonic : block->harmonics)
    {
        // Silent harmonics are left out, just as FreeVoice skips them. Note 60 on the upper manual
        // adds 1, 1, 1, 2 and 3 tones to busbars 0 to 4; on the lower it adds 1, 1, 1, 4 and 0.
        if (harmonic.card != kNoCard)
            ++counts.counts[std::min<int>(harmonic.busbar, JexBelvontaineBusbarToneCounter::kNumBusbars - 1)];
    }
}

void JexBelvontaineKey::SetHarmonicParams(const JexBelvontaineKeyVoiceSubRateParams* state,
                                          JexBelvontaineKeyAudioRateParams* block) const
{
    namespace Impl = JexBelvontaineKeyImpl;
    const bool upper = state->manualIndex != JexBelvontaineManualLower;
    const uint8_t* busbars =
        upper ? sJexBelvontaineUpperHarmonicBusbars : sJexBelvontaineLowerHarmonicBusbars;
    for (int h = 0; h < JexBelvontaineKeyAudioRateParams::kNumHarmonics; ++h)
    {
        JexBelvontaineKeyHarmonicAudioRateParams& harmonic = block->harmonics[h];
        const int pitch = state->note + Impl::kHarmonicIntervals[h];
        // A note is at most 127, so the limits of 1000 are never reached. The others silence a
        // harmonic at the top of the keyboard: 2 2/3' sounds at note 100 (pitch 119) but not at
        // 101.
        const bool sounds = pitch <= Impl::kHarmonicTopPitches[h] && (upper || h != Impl::kUpperOnlyHarmonic);
        harmonic.busbar = busbars[h];
        // Written before the test so that a silent harmonic leaves no card, wave or peak from the
        // block's previous voice.
        harmonic.card = kNoCard;
        harmonic.wave = 0;
        harmonic.peak = 0;
        if (!sounds)
            continue;
        // The card is the pitch class. The lowest notes reach negative pitches through 16', and
        // the + 12 keeps those in range: -5 gives card 7.
        const int card = ((pitch % 12) + 12) % 12;
        // One wave per octave from pitch 36 up: 36 to 47 give wave 0 and 108 to 119 wave 6.
        // Pitches outside that span reuse the nearest end, so note 60 at 1' is pitch 96, card 0,
        // wave 5, while pitch 132 stays on wave 6.
        const int wave = pitch <= 35 ? 0 : pitch >= 120 ? 6 : pitch / 12 - 3;
        harmonic.card = static_cast<uint8_t>(card);
        harmonic.wave = static_cast<uint8_t>(wave);
        harmonic.peak = GetCardWavePeak(ComboOrganModel::JexBelvontaine, card, wave);
    }
}

void JexBelvontaineKey::SetKeyOnContactParams(const ModulationSourceData* voice,
                                              JexBelvontaineKeyVoiceSubRateParams* state,
                                              JexBelvontaineKeyAudioRateParams* block) const
{
    namespace Impl = JexBelvontaineKeyImpl;
    const int manual = state->manualIndex == JexBelvontaineManualLower ? JexBelvontaineManualLower
                                                                       : JexBelvontaineManualUpper;
    // Stored because the key-off step has to use the same spread row as key on.
    state->keyIndex = GetKeyIndex(state->note, manual);
    const KeyContactParamValues values =
        GetKeyContactParamValues(voice, KeyOn, sKeyContactSpreadToSpeedTransform);
    const int count = manual == JexBelvontaineManualUpper ? 5 : 4;
    block->numContacts = static_cast<int8_t>(count);
    SetContactEnvelopes(ComboOrganModel::JexBelvontaine, KeyOn, values,
                        sJexBelvontaineKeyContactSpreadFactors[state->keyIndex], block->contacts, count);
    // A lower key fills four contacts. The fifth is emptied so that an upper key that used the
    // block before leaves no envelope behind.
    if (count < JexBelvontaineKeyAudioRateParams::kMaxContacts)
        block->contacts[4] = JexBelvontaineKeyContactAudioRateParams{-1, 0, 0};
    block->noiseGain = values.noiseGain;
}

void JexBelvontaineKey::SetNormalKeyOffContactParams(const ModulationSourceData* voice,
                                                     const JexBelvontaineKeyVoiceSubRateParams* state,
                                                     JexBelvontaineKeyAudioRateParams* block) const
{
    namespace Impl = JexBelvontaineKeyImpl;
    const KeyContactParamValues values =
        GetKeyContactParamValues(voice, KeyOff, sKeyContactSpreadToSpeedTransform);
    // The count set at key on is reused, so the latest closing time is sought among the contacts
    // this key really has. On row 0 with five contacts that is 1.27: the fourth contact opens at
    // once and the second, which closed first, waits 1.27 times the key-off spread.
    const int count = Impl::NumContactsOf(*block);
    SetContactEnvelopes(ComboOrganModel::JexBelvontaine, KeyOff, values,
                        sJexBelvontaineKeyContactSpreadFactors[std::min<int>(state->keyIndex, 48)],
                        block->contacts, count);
    block->noiseGain = values.noiseGain;
}

void JexBelvontaineKey::ReleaseVoice(const ModulationSourceData* voice,
                                     JexBelvontaineKeyVoiceSubRateParams* state,
                                     JexBelvontaineKeyAudioRateParams* block) const
{
    block->gate = 0;
    SetNormalKeyOffContactParams(voice, state, block);
}

void JexBelvontaineKey::QuickReleaseVoice(JexBelvontaineKeyVoiceSubRateParams* /*state*/,
                                          JexBelvontaineKeyAudioRateParams* block,
                                          JexBelvontaineKeyPatchSubRateParams* /*patch*/) const
{
    // Taking the larger value means a quick release after a steal cannot slow the steal's fade
    // from 512 back to 29.
    block->fastFade = std::max(block->fastFade, kQuickReleaseFastFade);
}

void JexBelvontaineKey::StealVoice(JexBelvontaineKeyVoiceSubRateParams* /*state*/,
                                   JexBelvontaineKeyAudioRateParams* block,
                                   JexBelvontaineKeyPatchSubRateParams* /*patch*/) const
{
    block->fastFade = std::max(block->fastFade, kStealFastFade);
}

void JexBelvontaineKey::FreeVoice(const ModulationSourceData* /*voice*/,
                                  JexBelvontaineKeyVoiceSubRateParams* /*state*/,
                                  JexBelvontaineKeyAudioRateParams* block,
                                  JexBelvontaineKeyPatchSubRateParams* patch) const
{
    // The manual comes from the block, where TriggerVoice wrote it, so the tones leave the
    // counters they were added to even if the split or manual selection has changed since.
    JexBelvontaineBusbarToneCounter::Manual& counts =
        patch->busbarToneCounter.manuals[JexBelvontaineKeyImpl::ManualOfRecord(*block)];
    for (const JexBelvontaineKeyHarmonicAudioRateParams& harmonic : block->harmonics)
    {
        if (harmonic.card == kNoCard)
            continue;
        int32_t& count =
            counts.counts[std::min<int>(harmonic.busbar, JexBelvontaineBusbarToneCounter::kNumBusbars - 1)];
        // The cards are not cleared here, so a second call for one trigger would subtract again.
        // This check stops a counter at 0 but cannot restore tones taken from other held keys.
        if (count > 0)
            --count;
    }
}
} // namespace Quorvane
