#pragma once

#include "MIDI/ChannelValues.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/JexBelvontaineBass/JexBelvontaineBass.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

class OctaveParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    OctaveParameterDescriptor();
    ~OctaveParameterDescriptor() override;

    static const SharedInstance<OctaveParameterDescriptor> Instance;
};

struct JexBelvontaineBassPatchSubRateParams
{
};

struct JexBelvontaineBassVoiceSubRateParams
{
    int8_t manualIndex;
    uint8_t note; // after the octave shift
    // Set while the note has an entry in the history: a voice that is
    // released and then stolen takes its entry out once only.
    uint8_t inHistory;
};

struct JexBelvontaineBassAudioRateParams
{
    uint32_t noteChangeCounter;
    uint8_t card; // 255 for none
    uint8_t wave;
    uint8_t unused6[2];
    int32_t sustainCoefficient; // Q31
    uint8_t thirtyTwoFoot;
    uint8_t unused13;
    // One entry of the voicing table, written as two halves: the record's
    // alignment does not allow a 32-bit store here.
    uint16_t flute;
    uint16_t reed;
    uint8_t unused18[2];
};
static_assert(sizeof(JexBelvontaineBassAudioRateParams) == 20);
static_assert(offsetof(JexBelvontaineBassAudioRateParams, card) == 4);
static_assert(offsetof(JexBelvontaineBassAudioRateParams, wave) == 5);
static_assert(offsetof(JexBelvontaineBassAudioRateParams, sustainCoefficient) == 8);
static_assert(offsetof(JexBelvontaineBassAudioRateParams, thirtyTwoFoot) == 12);
static_assert(offsetof(JexBelvontaineBassAudioRateParams, flute) == 14);
static_assert(offsetof(JexBelvontaineBassAudioRateParams, reed) == 16);

// The combo organ's monophonic bass: the lowest held lower-manual key up to
// note 60, its voicing, an optional 32' and the sustain.
class JexBelvontaineBass
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineBass, ServerObject, false>
{
  public:
    enum Octave
    {
        Octave16Foot = 0,
        Octave16FootPlus32Foot = 1,
    };
    static constexpr int kHighestBassNote = 60;
    static constexpr uint8_t kNoNote = 255;

    explicit JexBelvontaineBass(const char* name);
    ~JexBelvontaineBass() override;

    void Store(TavuProtocolMessage::JexBelvontaineBass& message) const override;
    void Recall(const TavuProtocolMessage::JexBelvontaineBass& message) override;

    void Initialize(const ModulationSourceData* data, JexBelvontaineBassPatchSubRateParams* state,
                    JexBelvontaineBassAudioRateParams* block);
    void ProcessSubRate(const ModulationSourceData* data, JexBelvontaineBassPatchSubRateParams* state,
                        JexBelvontaineBassAudioRateParams* block);
    void TriggerVoice(JexBelvontaineBassVoiceSubRateParams* voice, JexBelvontaineBassAudioRateParams* block);
    void ReleaseVoice(JexBelvontaineBassVoiceSubRateParams* voice, JexBelvontaineBassAudioRateParams* block);
    void UpdateBassNote(JexBelvontaineBassAudioRateParams* block);

    static int32_t SustainCoefficientQ31(double normalized);

    SwitchParameterWithModulationMode& GetEnable() { return mEnable; }
    IntParameter& GetEnableModulationMode() { return mEnableModulationMode; }
    SwitchParameterWithModulationMode& GetOctave() { return mOctave; }
    IntParameter& GetOctaveModulationMode() { return mOctaveModulationMode; }
    IntParameter& GetSustain() { return mSustain; }
    IntParameter& GetFlute() { return mFlute; }
    IntParameter& GetReed() { return mReed; }
    const NoteNumberHistory& GetNoteHistory() const { return mNoteHistory; }
    uint8_t GetLastNote() const { return mLastNote; }

  private:
    static bool IsBassVoice(const JexBelvontaineBassVoiceSubRateParams& voice);

    IntParameter mEnableModulationMode;
    SwitchParameterWithModulationMode mEnable;
    IntParameter mOctaveModulationMode;
    SwitchParameterWithModulationMode mOctave;
    IntParameter mSustain;
    IntParameter mFlute;
    IntParameter mReed;

    bool mEnabled = false;
    // Fixed room: no allocation on the sub-rate thread.
    NoteNumberHistory mNoteHistory;
    SwitchModulationSubRateParams mEnableState{};
    SwitchModulationSubRateParams mOctaveState{};
    uint8_t mLastNote = kNoNote;
};
} // namespace Quorvane
