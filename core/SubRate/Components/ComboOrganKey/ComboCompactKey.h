/*
 * Declares the key component of an organ, with the per-voice state, the per-patch counters and the
 * fixed-layout block that carries a key's contacts to the audio rate side. A voice goes through
 * TriggerVoice, then ReleaseVoice and FreeVoice, with QuickReleaseVoice and StealVoice to speed up
 * its fade. All of them work on structs supplied by the caller, so those structs hold what must
 * last between the calls.
 */
#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganKey/ComboCompactKey.pb.h"
#include "SubRate/Components/ComboOrganKey/ComboOrganKey.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

struct ComboCompactKeyVoiceSubRateParams
{
    int8_t busbarGroup; // 0 for bass keys
    // Row in the spread table for upper keys, 0 to 48, kept from key-on for use at key-off. Bass
    // keys get 0 to 11, but their spread is zero whatever the index.
    uint8_t keyIndex;
};

// Held keys: upper keys of busbar groups 0 to 3, then bass keys.
struct ComboCompactKeyPatchSubRateParams
{
    // Follows the four group counters. It is chosen by the block's section, since busbarGroup
    // cannot tell a bass key from an upper key of group 0.
    static constexpr int kBassCounter = 4;
    int32_t heldKeys[5];
};

// One contact's sound and envelope in 16 bytes. The number in an unused field's name is its byte
// offset.
struct ComboCompactKeyContactAudioRateParams
{
    int32_t envelopeOffset; // in the PCM pool, -1 for none
    uint16_t envelopeFrames;
    int16_t delay; // samples
    uint8_t card;  // 255 for none
    uint8_t wave;
    uint8_t busbar;
    uint8_t unused11;
    int16_t peak;
    uint8_t unused14[2];
};
// The offsets are pinned along with the size, so swapping two fields fails to build even when the
// total stays 16.
static_assert(sizeof(ComboCompactKeyContactAudioRateParams) == 16);
static_assert(offsetof(ComboCompactKeyContactAudioRateParams, delay) == 6);
static_assert(offsetof(ComboCompactKeyContactAudioRateParams, card) == 8);
static_assert(offsetof(ComboCompactKeyContactAudioRateParams, busbar) == 10);
static_assert(offsetof(ComboCompactKeyContactAudioRateParams, peak) == 12);

// 58 bytes used of the model's 60 at byte 32 of the voice block.
struct ComboCompactKeyAudioRateParams
{
    // 1 from TriggerVoice on, 0 after ReleaseVoice.
    uint8_t gate;
    uint8_t unused1;
    // 0 at trigger, then only raised by QuickReleaseVoice and StealVoice until the next trigger.
    int16_t fastFade;
    int8_t section; // 1 bass, 0 upper
    uint8_t unused5[3];
    // Bass keys use only the middle entry; the outer two then have card 255.
    ComboCompactKeyContactAudioRateParams contacts[3]; // 16', 8', 4'
    int16_t noiseGain;                                 // Q12
    uint8_t unused58[2];
};
// 8 bytes of header, 3 contacts of 16 and the 2-byte noise gain make 58; the last two bytes fill
// it up to 60.
static_assert(sizeof(ComboCompactKeyAudioRateParams) == 60);
static_assert(offsetof(ComboCompactKeyAudioRateParams, fastFade) == 2);
static_assert(offsetof(ComboCompactKeyAudioRateParams, section) == 4);
static_assert(offsetof(ComboCompactKeyAudioRateParams, contacts) == 8);
static_assert(offsetof(ComboCompactKeyAudioRateParams, noiseGain) == 56);

// The ZR-1 organ's key: each held key's three contacts on the cards and
// busbars, their envelopes and delays, and the held keys per busbar group.
class ComboCompactKey
    : public StorableServerObject<TavuProtocolMessage::ComboCompactKey, ComboOrganKey, false>
{
  public:
    // The one split point between bass and upper keys. The busbar groups and the spread table rows
    // are counted from it too, so moving it shifts all of them.
    static constexpr int kFirstUpperNote = 48;
    // One past the highest busbar an upper key can reach, which is group 3 plus 2.
    static constexpr int kBassBusbar = 6;
    static constexpr uint8_t kNoCard = 255;
    static constexpr KeyContactSpreadToSpeedTransform sKeyContactSpreadToSpeedTransform{240, 1440};
    // One row for each note from 48 to 96, with one factor per contact in the order of the block's
    // contacts.
    static const float sKeyContactSpreadFactors[49][3];

    explicit ComboCompactKey(const char* name) : StorableServerObject(name) {}

    void Store(TavuProtocolMessage::ComboCompactKey& message) const override;
    void Recall(const TavuProtocolMessage::ComboCompactKey& message) override;

    void InitializePatch(ComboCompactKeyPatchSubRateParams* patch) const;
    // Needs only the note, so the section can be asked for before the voice is triggered: 0 for
    // upper, 1 for bass.
    static int GetOrganSectionIndex(const ModulationSourceData* voice);
    void TriggerVoice(const ModulationSourceData* voice, ComboCompactKeyVoiceSubRateParams* state,
                      ComboCompactKeyAudioRateParams* block, ComboCompactKeyPatchSubRateParams* patch) const;
    void ReleaseVoice(const ModulationSourceData* voice, ComboCompactKeyVoiceSubRateParams* state,
                      ComboCompactKeyAudioRateParams* block, ComboCompactKeyPatchSubRateParams* patch) const;
    void QuickReleaseVoice(ComboCompactKeyVoiceSubRateParams* state, ComboCompactKeyAudioRateParams* block,
                           ComboCompactKeyPatchSubRateParams* patch) const;
    void StealVoice(ComboCompactKeyVoiceSubRateParams* state, ComboCompactKeyAudioRateParams* block,
                    ComboCompactKeyPatchSubRateParams* patch) const;
    // Call it once for each TriggerVoice, with the same state and block, or the held counts drift.
    void FreeVoice(const ModulationSourceData* voice, ComboCompactKeyVoiceSubRateParams* state,
                   ComboCompactKeyAudioRateParams* block, ComboCompactKeyPatchSubRateParams* patch) const;
    void SetKeyOnContactParams(const ModulationSourceData* voice, ComboCompactKeyVoiceSubRateParams* state,
                               ComboCompactKeyAudioRateParams* block) const;
    // Takes the state as const: it relies on the key index and section that SetKeyOnContactParams
    // left behind, so that method must have run for this voice.
    void SetKeyOffContactParams(const ModulationSourceData* voice,
                                const ComboCompactKeyVoiceSubRateParams* state,
                                ComboCompactKeyAudioRateParams* block) const;
};
} // namespace Quorvane
