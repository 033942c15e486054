/*
 * Works out which single bass note sounds and the values the audio-rate code reads for it. Voices
 * enter and leave a note history through TriggerVoice and ReleaseVoice, while ProcessSubRate
 * refreshes the switches, sustain and voicing. All three go through UpdateBassNote, which picks
 * the lowest held note and touches the block only when that note changes. mLastNote and the
 * block's card and wave describe the same note, so Initialize resets them together and has to run
 * before the first step.
 */
#include "SubRate/Components/JexBelvontaineBass/JexBelvontaineBass.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/JexBelvontaineDrawbars/JexBelvontaineDrawbars.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace JexBelvontaineBassImpl
{
using BassMessage = TavuProtocolMessage::JexBelvontaineBass;

constexpr StringListTable<BassMessage::Octave, JexBelvontaineBass::Octave, 2> kOctaveList{{
    {JexBelvontaineBass::Octave16Foot, "16'", BassMessage::OCTAVE_16_FOOT},
    {JexBelvontaineBass::Octave16FootPlus32Foot, "16'+32'", BassMessage::OCTAVE_16_FOOT_PLUS_32_FOOT},
}};

// The decay reaches this share of its start after the sustain time.
constexpr double kSustainDecayBase = 0.6168582439422607;
// Quadratic for the sustain time in seconds: 0.021 at 0, about 0.605 at 1, rising all the way
// between.
constexpr float kSustainLinear = 0.928f;
constexpr float kSustainSquare = -0.34399986267089844f;
constexpr float kSustainOffset = 0.021f;

int32_t BassDrawbarValue(const IntParameter& drawbar, const ModulationSourceData* data)
{
    return std::clamp(drawbar.GetValueWithModulations(data), 0, 8);
}
} // namespace JexBelvontaineBassImpl

OctaveParameterDescriptor::OctaveParameterDescriptor()
    : FixedStringListParameterDescriptor("Jex Belvontaine Bass Octave",
                                         JexBelvontaineBassImpl::kOctaveList.GetNames(), 2,
                                         &JexBelvontaineBassImpl::kOctaveList, true)
{
}
OctaveParameterDescriptor::~OctaveParameterDescriptor() = default;
QUORVANE_SHARED_INSTANCE(OctaveParameterDescriptor, OctaveParameterDescriptor, Instance);

// Each switch gets a pointer to its mode parameter. The header declares the modes first, so they
// are constructed before the switches.
JexBelvontaineBass::JexBelvontaineBass(const char* name)
    : StorableServerObject(name), mEnable(&mEnableModulationMode), mOctave(&mOctaveModulationMode)
{
    const ParameterDescriptor* mode = &SwitchModulationModeParameterDescriptor::Instance;
    const ParameterDescriptor* drawbar = &*JexBelvontaineDrawbarParameterDescriptor::Instance;
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mEnableModulationMode, "Enable Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mOctave, "Octave", &*OctaveParameterDescriptor::Instance, ParameterValue(0), Enabled);
    RegisterParameter(mOctaveModulationMode, "Octave Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mSustain, "Sustain", &*PercentParameterDescriptor::UnsignedInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mFlute, "Flute", drawbar, ParameterValue(0), Enabled);
    RegisterParameter(mReed, "Reed", drawbar, ParameterValue(0), Enabled);
}

JexBelvontaineBass::~JexBelvontaineBass()
{
    // The parameters are members, destroyed before the base class, so they are detached while they
    // still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void JexBelvontaineBass::Store(TavuProtocolMessage::JexBelvontaineBass& message) const
{
    // StoreCommon takes the modulation mode along with the value, which is why the two mode
    // parameters have no line of their own here.
    mEnable.StoreCommon(message.mutable_enable());
    mOctave.StoreCommon(message.mutable_octave());
    mSustain.StoreParameter(message.mutable_sustain_percent());
    mFlute.StoreParameter(message.mutable_flute());
    mReed.StoreParameter(message.mutable_reed());
}

void JexBelvontaineBass::Recall(const TavuProtocolMessage::JexBelvontaineBass& message)
{
    mEnable.RecallCommon(message.enable());
    mOctave.RecallCommon(message.octave());
    mSustain.RecallParameter(message.sustain_percent());
    mFlute.RecallParameter(message.flute());
    mReed.RecallParameter(message.reed());
}

void JexBelvontaineBass::Initialize(const ModulationSourceData* /*data*/,
                                    JexBelvontaineBassPatchSubRateParams* /*state*/,
                                    JexBelvontaineBassAudioRateParams* block)
{
    // No note sounds until ProcessSubRate has read the enable switch; keys triggered before that
    // are kept in the history all the same.
    mEnabled = false;
    mEnableState = SwitchModulationSubRateParams{};
    mOctaveState = SwitchModulationSubRateParams{};
    mNoteHistory.Clear();
    mLastNote = kNoNote;
    block->noteChangeCounter = 0;
    block->card = kNoNote;
    block->wave = 0;
    block->sustainCoefficient = 0;
    block->thirtyTwoFoot = 0;
    block->flute = 0;
    block->reed = 0;
}

int32_t JexBelvontaineBass::SustainCoefficientQ31(double normalized)
{
    namespace Impl = JexBelvontaineBassImpl;
    const float x = static_cast<float>(normalized);
    const float t = Impl::kSustainLinear * x + (Impl::kSustainSquare * x) * x + Impl::kSustainOffset;
    // Seconds become samples at 48 kHz. At 0 that is 1008 samples and a coefficient of about
    // 0.000479; at 1 it is 29040 samples and about 0.0000166. The coefficient is the share lost
    // per sample, so a longer sustain gives a smaller one.
    const float samples = t * 48000.0f;
    const double coefficient = 1.0 - std::pow(Impl::kSustainDecayBase, 1.0 / static_cast<double>(samples));
    return FloatToQ31(static_cast<float>(coefficient));
}

void JexBelvontaineBass::ProcessSubRate(const ModulationSourceData* data,
                                        JexBelvontaineBassPatchSubRateParams* /*state*/,
                                        JexBelvontaineBassAudioRateParams* block)
{
    namespace Impl = JexBelvontaineBassImpl;
    // Read first, because UpdateBassNote and the sustain choice below depend on mEnabled.
    mEnabled = mEnable.GetSwitchValueWithModulations(data, mEnableState) != 0;
    UpdateBassNote(block);
    const double x =
        mEnabled ? static_cast<double>(mSustain.GetValueWithModulationsNormalizedQ30(data)) / 1073741824.0
                 : 0.0;
    block->sustainCoefficient = SustainCoefficientQ31(x);
    block->thirtyTwoFoot =
        mOctave.GetSwitchValueWithModulations(data, mOctaveState) == Octave16FootPlus32Foot ? 1 : 0;
    const uint32_t voicing = JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(
        1, Impl::BassDrawbarValue(mFlute, data), Impl::BassDrawbarValue(mReed, data));
    block->flute = static_cast<uint16_t>(voicing & 0xFFFFu);
    block->reed = static_cast<uint16_t>(voicing >> 16);
}

bool JexBelvontaineBass::IsBassVoice(const JexBelvontaineBassVoiceSubRateParams& voice)
{
    return voice.manualIndex == 0 && voice.note <= kHighestBassNote;
}

void JexBelvontaineBass::TriggerVoice(JexBelvontaineBassVoiceSubRateParams* voice,
                                      JexBelvontaineBassAudioRateParams* block)
{
    voice->inHistory = 0;
    if (!IsBassVoice(*voice))
        return;
    // The note is recorded even while the bass is off, so a key held while it is switched on
    // sounds from the next sub-rate step.
    mNoteHistory.Add(voice->note);
    voice->inHistory = 1;
    UpdateBassNote(block);
}

void JexBelvontaineBass::ReleaseVoice(JexBelvontaineBassVoiceSubRateParams* voice,
                                      JexBelvontaineBassAudioRateParams* block)
{
    // Release, quick release and steal all come here; the first one counts.
    if (!IsBassVoice(*voice) || voice->inHistory == 0)
        return;
    voice->inHistory = 0;
    // Removal goes by note, so the voice's note must not change between trigger and release.
    mNoteHistory.Remove(voice->note);
    UpdateBassNote(block);
}

void JexBelvontaineBass::UpdateBassNote(JexBelvontaineBassAudioRateParams* block)
{
    // 255 lies above every note the history can hold, so it serves both as the start of the
    // minimum and as the answer for an empty history or a disabled bass.
    uint8_t note = kNoNote;
    if (mEnabled)
    {
        for (int i = 0; i < mNoteHistory.GetNumNotes(); ++i)
            note = std::min(note, mNoteHistory.GetNote(i));
    }
    if (note == mLastNote)
        return;
    mLastNote = note;
    if (note == kNoNote)
    {
        block->card = kNoNote;
        block->wave = 0;
    }
    else
    {
        block->card = static_cast<uint8_t>(note % 12);
        // Note 43 gives card 7 and wave 0, note 48 card 0 and wave 1, note 60 card 0 and wave 2.
        // Without the case up to 35, note 35 would give 2 - 3 = -1 and wrap to 255.
        block->wave = static_cast<uint8_t>(note <= 35 ? 0 : note >= 120 ? 6 : note / 12 - 3);
    }
    // A change to no note counts as well.
    ++block->noteChangeCounter;
}
} // namespace Quorvane
