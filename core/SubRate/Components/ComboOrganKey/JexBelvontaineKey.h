/*
 * Declares the key of one combo organ and the plain records it works on. The key methods are const
 * and keep per-voice and per-patch data in records the caller passes in, so one key object serves
 * many voices. The voice record carries manual, note and key index from trigger to release, the
 * audio-rate block carries what the sound needs, and the patch record is shared by the voices of a
 * patch. Sizes and offsets are asserted because the block has a fixed byte layout.
 */
#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganKey/ComboOrganKey.h"
#include "SubRate/Components/ComboOrganKey/JexBelvontaineBusbarToneCounter.h"
#include "SubRate/Components/ComboOrganKey/JexBelvontaineKey.pb.h"
#include "SubRate/Components/JexBelvontaineManual/JexBelvontaineManual.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// Filled by TriggerVoice; release reads the key index from here instead of working it out again.
struct JexBelvontaineKeyVoiceSubRateParams
{
    int8_t manualIndex; // 0 lower, 1 upper
    uint8_t note;       // after the octave shift
    uint8_t keyIndex;   // 0 to 48
};

// Shared by the patch's voices: triggers add to it and frees subtract, so it must outlive them.
struct JexBelvontaineKeyPatchSubRateParams
{
    JexBelvontaineBusbarToneCounter busbarToneCounter;
};

struct JexBelvontaineKeyHarmonicAudioRateParams
{
    // Otherwise the pitch class, 0 to 11.
    uint8_t card; // 255 for none
    uint8_t wave;
    uint8_t busbar;
    uint8_t unused3;
    // 0 for a silent harmonic, and also when the card data gives no peak.
    int16_t peak;
};
static_assert(sizeof(JexBelvontaineKeyHarmonicAudioRateParams) == 6);
static_assert(offsetof(JexBelvontaineKeyHarmonicAudioRateParams, busbar) == 2);
static_assert(offsetof(JexBelvontaineKeyHarmonicAudioRateParams, peak) == 4);

struct JexBelvontaineKeyContactAudioRateParams
{
    int32_t envelopeOffset; // in the PCM pool, -1 for none
    uint16_t envelopeFrames;
    // Counted from the key event and set anew at key off, in reversed order.
    int16_t delay; // samples
};
static_assert(sizeof(JexBelvontaineKeyContactAudioRateParams) == 8);
static_assert(offsetof(JexBelvontaineKeyContactAudioRateParams, envelopeFrames) == 4);
static_assert(offsetof(JexBelvontaineKeyContactAudioRateParams, delay) == 6);

// The model's 100 bytes at byte 32 of the voice block.
struct JexBelvontaineKeyAudioRateParams
{
    static constexpr int kNumHarmonics = 8;
    static constexpr int kMaxContacts = 5;

    // 1 from trigger, 0 from release.
    uint8_t gate;
    uint8_t unused1;
    // 0 at trigger, then raised by quick release or steal and not lowered until the next trigger.
    int16_t fastFade;
    int8_t manualIndex;
    uint8_t unused5;
    JexBelvontaineKeyHarmonicAudioRateParams harmonics[kNumHarmonics];
    // 5 on the upper manual, 4 on the lower. Key off relies on the value key on left here.
    int8_t numContacts;
    uint8_t unused55;
    int16_t noiseGain; // Q12
    // Moves the contacts from byte 58 to 60, where their int32_t member is aligned.
    uint8_t unused58[2];
    JexBelvontaineKeyContactAudioRateParams contacts[kMaxContacts];
};
// Eight harmonics of 6 bytes from byte 6 end at 54, and five contacts of 8 bytes from byte 60 end
// at 100. Changing a member or an array size breaks these checks.
static_assert(sizeof(JexBelvontaineKeyAudioRateParams) == 100);
static_assert(offsetof(JexBelvontaineKeyAudioRateParams, fastFade) == 2);
static_assert(offsetof(JexBelvontaineKeyAudioRateParams, manualIndex) == 4);
static_assert(offsetof(JexBelvontaineKeyAudioRateParams, harmonics) == 6);
static_assert(offsetof(JexBelvontaineKeyAudioRateParams, numContacts) == 54);
static_assert(offsetof(JexBelvontaineKeyAudioRateParams, noiseGain) == 56);
static_assert(offsetof(JexBelvontaineKeyAudioRateParams, contacts) == 60);

// The JexBelvontaine organ's key: the manual and shifted note of each held
// key, its eight harmonics on the cards and busbars, its contacts, and the
// tones per busbar that load the drawbar ladder.
class JexBelvontaineKey
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineKey, ComboOrganKey, false>
{
  public:
    static constexpr uint8_t kNoCard = 255;
    // When a contact is noisy, a spread up to 240 samples picks a fast envelope and one from 1440
    // samples on a slow one; between them the choice is random.
    static constexpr KeyContactSpreadToSpeedTransform sKeyContactSpreadToSpeedTransform{240, 1440};
    // One row per key index and one column per contact, as multiples of the spread. The largest
    // factor, 1.31, turns a spread of 4800 samples into about 6288, which fits the 16-bit delay.
    static const float sJexBelvontaineKeyContactSpreadFactors[49][5];
    static const uint8_t sJexBelvontaineLowerKeyIndexMap[49];
    static const uint8_t sJexBelvontaineLowerHarmonicBusbars[8];
    static const uint8_t sJexBelvontaineUpperHarmonicBusbars[8];

    explicit JexBelvontaineKey(const char* name) : StorableServerObject(name) {}

    void Store(TavuProtocolMessage::JexBelvontaineKey& message) const override;
    void Recall(const TavuProtocolMessage::JexBelvontaineKey& message) override;

    void InitializePatch(JexBelvontaineKeyPatchSubRateParams* patch) const;
    static int GetManualIndex(const ModulationSourceData* voice,
                              const JexBelvontaineManualSubRateOutputs& outputs);
    static uint8_t GetKeyIndex(int note, int manual);
    void TriggerVoice(const ModulationSourceData* voice, JexBelvontaineKeyVoiceSubRateParams* state,
                      JexBelvontaineKeyAudioRateParams* block, JexBelvontaineKeyPatchSubRateParams* patch,
                      const JexBelvontaineManualSubRateOutputs& outputs) const;
    // Reads manual and note from the state, so both must be set before the call.
    void SetHarmonicParams(const JexBelvontaineKeyVoiceSubRateParams* state,
                           JexBelvontaineKeyAudioRateParams* block) const;
    void SetKeyOnContactParams(const ModulationSourceData* voice, JexBelvontaineKeyVoiceSubRateParams* state,
                               JexBelvontaineKeyAudioRateParams* block) const;
    void SetNormalKeyOffContactParams(const ModulationSourceData* voice,
                                      const JexBelvontaineKeyVoiceSubRateParams* state,
                                      JexBelvontaineKeyAudioRateParams* block) const;
    void ReleaseVoice(const ModulationSourceData* voice, JexBelvontaineKeyVoiceSubRateParams* state,
                      JexBelvontaineKeyAudioRateParams* block) const;
    void QuickReleaseVoice(JexBelvontaineKeyVoiceSubRateParams* state,
                           JexBelvontaineKeyAudioRateParams* block,
                           JexBelvontaineKeyPatchSubRateParams* patch) const;
    void StealVoice(JexBelvontaineKeyVoiceSubRateParams* state, JexBelvontaineKeyAudioRateParams* block,
                    JexBelvontaineKeyPatchSubRateParams* patch) const;
    void FreeVoice(const ModulationSourceData* voice, JexBelvontaineKeyVoiceSubRateParams* state,
                   JexBelvontaineKeyAudioRateParams* block, JexBelvontaineKeyPatchSubRateParams* patch) const;
};
} // namespace Quorvane
