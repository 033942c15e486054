/*
 * Maps a held key to contacts on cards and busbars, and counts the held keys of each busbar group.
 * TriggerVoice picks section, group and key index from the note, fills the contacts and raises a
 * counter. ReleaseVoice sets new envelopes from that same section and index, and FreeVoice lowers
 * the counter again. The voice state and block must therefore stay with the key from trigger to
 * free, and InitializePatch has to clear the counters before the first trigger.
 */
#include "SubRate/Components/ComboOrganKey/ComboCompactKey.h"

#include "SubRate/Modulation/ModulationSource.h"

#include <algorithm>

namespace Quorvane
{
// clang-format off
const float ComboCompactKey::sKeyContactSpreadFactors[49][3] = {
    {0.46f, 0.0f, 0.39f}, {0.06f, 0.77f, 0.18f}, {0.03f, 0.84f, 0.09f}, {0.11f, 0.44f, 0.68f},
    {0.84f, 0.99f, 0.51f}, {0.49f, 0.33f, 0.74f}, {0.46f, 0.0f, 0.38f},
    {0.09f, 0.77f, 0.66f}, {0.3f, 0.84f, 0.36f}, {0.8f, 0.0f, 0.12f}, {0.26f, 0.09f, 0.8f},
    {0.61f, 0.1f, 0.37f}, {0.0f, 0.47f, 0.33f}, {0.9f, 0.25f, 0.21f},
    {0.33f, 0.89f, 0.36f}, {0.69f, 0.09f, 0.92f}, {0.1f, 0.34f, 0.69f}, {0.39f, 0.03f, 0.3f},
    {0.0f, 0.81f, 0.72f}, {0.77f, 0.33f, 0.77f}, {0.89f, 1.1f, 0.0f},
    {0.0f, 0.43f, 0.3f}, {0.6f, 0.48f, 0.63f}, {0.11f, 0.23f, 0.2f}, {0.0f, 0.95f, 0.69f},
    {0.0f, 0.36f, 0.63f}, {0.93f, 0.0f, 0.41f}, {0.91f, 0.0f, 1.21f},
    {0.59f, 1.09f, 0.0f}, {1.25f, 0.0f, 0.66f}, {0.0f, 0.27f, 0.47f}, {0.7f, 1.03f, 0.43f},
    {0.44f, 1.04f, 1.19f}, {0.75f, 0.77f, 0.0f}, {0.0f, 0.54f, 0.92f},
    {0.54f, 0.71f, 1.31f}, {1.13f, 0.6f, 1.01f}, {0.51f, 1.07f, 0.12f}, {0.5f, 0.11f, 0.52f},
    {1.22f, 0.0f, 0.76f}, {0.17f, 1.31f, 0.11f}, {0.33f, 0.72f, 0.95f},
    {1.2f, 0.83f, 0.97f}, {0.33f, 0.98f, 0.09f}, {0.93f, 0.06f, 0.48f}, {0.3f, 0.19f, 1.29f},
    {0.7f, 0.19f, 0.4f}, {1.08f, 0.33f, 0.39f}, {0.59f, 0.39f, 0.09f}};
// clang-format on

namespace ComboCompactKeyImpl
{
// Has the shape of one table row, so bass keys take the same path as upper keys with zero spread.
constexpr float kNoSpread[3] = {0.0f, 0.0f, 0.0f};

bool IsBassNote(int note)
{
    return note < ComboCompactKey::kFirstUpperNote;
}

int BusbarGroupOf(int note)
{
    // Each octave from note 48 is a group: 48 to 59 is 0, 60 to 71 is 1, 72 to 83 is 2. The cap
    // puts 84 and above into group 3, including 96, which would otherwise give 4. Lower notes must
    // not be passed.
    return std::min((note - ComboCompactKey::kFirstUpperNote) / 12, 3);
}

uint8_t KeyIndexOf(int note)
{
    // Unsigned, so the product below wraps for large values instead of overflowing.
    const auto n = static_cast<unsigned>(note);
    // Notes 48 to 96 map straight to table rows 0 to 48. Higher notes have no row of their own and
    // are scattered over the table in a repeatable way: 97 gives 97 * 102 % 49 = 45.
    if (!IsBassNote(note))
        return static_cast<uint8_t>(note >= 48 && note <= 96 ? n - 48 : (n * (n + 5)) % 49);
    // Bass notes 36 to 47 map to 0 to 11, and lower ones are folded into the same range: 35 gives
    // 35 * 40 % 12 = 8.
    return static_cast<uint8_t>(note >= 36 && note <= 47 ? n - 36 : (n * (n + 5)) % 12);
}

const float* SpreadFactorsOf(const ComboCompactKeyAudioRateParams& block, uint8_t keyIndex)
{
    // Depends on block.section, so the section must be set before this is called. The cap at 48
    // keeps the index inside the table.
    return block.section != 0 ? kNoSpread
                              : ComboCompactKey::sKeyContactSpreadFactors[std::min<int>(keyIndex, 48)];
}

void SetContactSound(ComboCompactKeyContactAudioRateParams& contact, int pitch, int busbar)
{
    // A negative pitch is raised to 0 first, as it would turn into a huge unsigned number.
    const auto n = static_cast<unsigned>(std::max(pitch, 0));
    const int card = static_cast<int>(n % 12);
    const int maxWave = card == ComboOrganCardC ? 6 : 5;
    // The card is the semitone and the wave counts octaves from pitch 36: pitch 64 is card 4, wave
    // 5 - 3 = 2. Pitches up to 35 share wave 0, since the subtraction would go negative. Pitches
    // above a card's last wave stay on that wave.
    const int wave = pitch <= 35 ? 0 : std::min(static_cast<int>(n / 12) - 3, maxWave);
    contact.card = static_cast<uint8_t>(card);
    contact.wave = static_cast<uint8_t>(wave);
    contact.busbar = static_cast<uint8_t>(busbar);
    contact.peak = ComboOrganKey::GetCardWavePeak(ComboOrganModel::ComboCompact, card, wave);
}

void SetNoContactSound(ComboCompactKeyContactAudioRateParams& contact)
{
    // kNoCard marks the contact as unused; the other fields get fixed values so that nothing
    // remains from the voice's previous key.
    contact.card = ComboCompactKey::kNoCard;
    contact.wave = 0;
    contact.busbar = ComboCompactKey::kBassBusbar;
    contact.peak = 0;
}
} // namespace ComboCompactKeyImpl

void ComboCompactKey::Store(TavuProtocolMessage::ComboCompactKey& message) const
{
    // The key has no stored fields of its own, so the common part is the whole content.
    ComboOrganKey::Store(*message.mutable_common());
}

void ComboCompactKey::Recall(const TavuProtocolMessage::ComboCompactKey& message)
{
    ComboOrganKey::Recall(message.common());
}

void ComboCompactKey::InitializePatch(ComboCompactKeyPatchSubRateParams* patch) const
{
    // TriggerVoice and FreeVoice only step these counters up and down, so they need a known start.
    std::fill(std::begin(patch->heldKeys), std::end(patch->heldKeys), 0);
}

int ComboCompactKey::GetOrganSectionIndex(const ModulationSourceData* voice)
{
    return ComboCompactKeyImpl::IsBassNote(voice->GetNoteNumber()) ? 1 : 0;
}

void ComboCompactKey::TriggerVoice(const ModulationSourceData* voice,
                                   ComboCompactKeyVoiceSubRateParams* state,
                                   ComboCompactKeyAudioRateParams* block,
                                   ComboCompactKeyPatchSubRateParams* patch) const
{
    state->busbarGroup = 0;
    state->keyIndex = 0;
    block->fastFade = 0;
    block->gate = 1;
    // Has to come before the count below, because it sets the section and busbar group that select
    // the counter.
    SetKeyOnContactParams(voice, state, block);
    // Note 62 counts in heldKeys[1], note 40 in heldKeys[4]. Bass keys also have busbarGroup 0, so
    // the section is asked first to keep them out of the first upper group.
    ++patch->heldKeys[block->section != 0 ? ComboCompactKeyPatchSubRateParams::kBassCounter
                                          : state->busbarGroup];
}

void ComboCompactKey::ReleaseVoice(const ModulationSourceData* voice,
                                   ComboCompactKeyVoiceSubRateParams* state,
                                   ComboCompactKeyAudioRateParams* block,
                                   ComboCompactKeyPatchSubRateParams* /*patch*/) const
{
    // The held count is left alone here; the key stays counted until FreeVoice.
    block->gate = 0;
    SetKeyOffContactParams(voice, state, block);
}

void ComboCompactKey::QuickReleaseVoice(ComboCompactKeyVoiceSubRateParams* /*state*/,
                                        ComboCompactKeyAudioRateParams* block,
                                        ComboCompactKeyPatchSubRateParams* /*patch*/) const
{
    // The larger value wins, here and in StealVoice, so the two may come in either order without
    // one undoing the other's fade.
    block->fastFade = std::max(block->fastFade, kQuickReleaseFastFade);
}

void ComboCompactKey::StealVoice(ComboCompactKeyVoiceSubRateParams* /*state*/,
                                 ComboCompactKeyAudioRateParams* block,
                                 ComboCompactKeyPatchSubRateParams* /*patch*/) const
{
    block->fastFade = std::max(block->fastFade, kStealFastFade);
}

void ComboCompactKey::FreeVoice(const ModulationSourceData* /*voice*/,
                                ComboCompactKeyVoiceSubRateParams* state,
                                ComboCompactKeyAudioRateParams* block,
                                ComboCompactKeyPatchSubRateParams* patch) const
{
    // Keeps the array index in range even if the state holds no valid group.
    const int group = std::clamp<int>(state->busbarGroup, 0, 3);
    int32_t& counter =
        patch->heldKeys[block->section != 0 ? ComboCompactKeyPatchSubRateParams::kBassCounter : group];
    // Stops at zero, so a free without a matching trigger cannot make the count negative.
    if (counter > 0)
        --counter;
}

void ComboCompactKey::SetKeyOnContactParams(const ModulationSourceData* voice,
                                            ComboCompactKeyVoiceSubRateParams* state,
                                            ComboCompactKeyAudioRateParams* block) const
{
    namespace Impl = ComboCompactKeyImpl;
    const int note = voice->GetNoteNumber();
    const bool bass = Impl::IsBassNote(note);
    // Set early because SpreadFactorsOf reads it further down.
    block->section = bass ? 1 : 0;
    const int group = bass ? 0 : Impl::BusbarGroupOf(note);
    state->busbarGroup = static_cast<int8_t>(group);
    state->keyIndex = Impl::KeyIndexOf(note);

    const KeyContactParamValues values =
        GetKeyContactParamValues(voice, KeyOn, sKeyContactSpreadToSpeedTransform);
    const float* factors = Impl::SpreadFactorsOf(*block, state->keyIndex);
    ComboCompactKeyContactAudioRateParams* contacts = block->contacts;
    if (bass)
    {
        // A bass key sounds through the middle contact alone, on its own busbar; the outer two are
        // switched off explicitly.
        Impl::SetNoContactSound(contacts[0]);
        Impl::SetContactSound(contacts[1], note, kBassBusbar);
        Impl::SetNoContactSound(contacts[2]);
    }
    else
    {
        // The contacts sound an octave below, at and an octave above the note, on neighbouring
        // busbars. Note 60 is group 1, so pitches 48, 60 and 72 go to busbars 1, 2 and 3. Group 3
        // reaches busbar 5 at most, which leaves 6 to the bass.
        Impl::SetContactSound(contacts[0], note - 12, group);
        Impl::SetContactSound(contacts[1], note, group + 1);
        Impl::SetContactSound(contacts[2], note + 12, group + 2);
    }
    SetContactEnvelopes(ComboOrganModel::ComboCompact, KeyOn, values, factors, contacts, 3);
    block->noiseGain = values.noiseGain;
}

void ComboCompactKey::SetKeyOffContactParams(const ModulationSourceData* voice,
                                             const ComboCompactKeyVoiceSubRateParams* state,
                                             ComboCompactKeyAudioRateParams* block) const
{
    namespace Impl = ComboCompactKeyImpl;
    const KeyContactParamValues values =
        GetKeyContactParamValues(voice, KeyOff, sKeyContactSpreadToSpeedTransform);
    // Section and key index are those stored at key-on, so the release uses the same row of spread
    // factors as the attack. Cards, waves and busbars are not chosen again here.
    SetContactEnvelopes(ComboOrganModel::ComboCompact, KeyOff, values,
                        Impl::SpreadFactorsOf(*block, state->keyIndex), block->contacts, 3);
    // Replaces the noise gain of the key-on, as the block has room for one.
    block->noiseGain = values.noiseGain;
}
} // namespace Quorvane
