#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/EffectSweep.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstdint>
#include <cstring>

namespace Quorvane
{
// The part of the Phaser and the Flanger that "Sweep Mode" chooses: the step
// LFO, or an envelope ("EG") or a modulation value ("Mod") between each
// channel's bottom and top. The effect adds its four own parameters and,
// as statics, how a channel becomes words (ChannelWords), the largest
// position (kPositionMaxQ14) and the block every tick starts from
// (InitialBlock). Block has lfoWeight, sweep and lfo members.
//
// Rows: the effect's four, "Sweep Mode", then (after the LFO child) "EG
// Trigger Source", "EG Trigger Threshold", "EG Attack", "EG Decay",
// "Modulation Value" and the four bottoms and tops, left first.
template <class Derived, class Message, class Block>
class SweptEffect : public ParameterTableEffect<Derived, Message>
{
    using Table = ParameterTableEffect<Derived, Message>;

  public:
    using typename Table::Algorithm;

    static constexpr int kRowsBeforeLfo = 5;

    SweptEffect(const EffectSlotConfiguration& configuration, const Algorithm& algorithm, int initialWetDry,
                float lfoHz, int lfoShape, int lfoPhaseRight)
        : Table(configuration, algorithm, EffectBase::WetDryBipolar, initialWetDry, EffectBase::FeatureAll),
          mLfo("LFO", lfoHz, 0, lfoShape, lfoPhaseRight, 0),
          mTriggerSource("EG Trigger Source", configuration.SlotModulationContext(), -1)
    {
    }

    using Table::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override
    {
        auto* p = reinterpret_cast<Block*>(block);
        std::memcpy(reinterpret_cast<uint8_t*>(p) + 8,
                    reinterpret_cast<const uint8_t*>(&Derived::InitialBlock()) + 8, sizeof(Block) - 8);
        const int mode = mSweepMode.GetInt();
        if (mode != EffectSweep::Lfo)
        {
            p->lfoWeight = 0;
            ProcessEnvelopeParams(mode, data, p->sweep);
        }
        else
        {
            mLfo.ProcessSubRate(data, &p->lfo);
            p->lfoWeight = kQ31Max;
        }
        this->WriteParameterWords(data, block);
    }

    void Store(Message& message) const override
    {
        this->StoreParameters(message);
        mLfo.Store(*message.mutable_effect_own_step_lfo());
    }
    void Recall(const Message& message) override
    {
        this->RecallParameters(message);
        mLfo.Recall(message.effect_own_step_lfo());
    }

    void HandleChildValueChanged(Object* child, Object::ChangeType /*changeType*/) override
    {
        if (child == &mSweepMode)
            ChangeEnabled();
    }

    EffectStereoStepLfo& GetLfo() { return mLfo; }

  protected:
    // Registers the rows around the LFO; the two children shown only in
    // "LFO" mode are the effect's.
    void RegisterSweep(Object& lfoOnlyA, Object& lfoOnlyB)
    {
        mLfoOnly[0] = &lfoOnlyA;
        mLfoOnly[1] = &lfoOnlyB;
        this->RegisterParameterRows(0, kRowsBeforeLfo);
        this->AddChildObject(&mLfo);
        this->RegisterParameterRows(kRowsBeforeLfo, Derived::kParameters.GetNumRows() - kRowsBeforeLfo);
        ChangeEnabled();
    }

    IntParameter mSweepMode;
    EffectStereoStepLfo mLfo;
    ModulationSourceSelector mTriggerSource;
    IntParameter mThreshold;
    IntParameter mAttack;
    IntParameter mDecay;
    IntParameter mModulationValue;
    IntParameter mLeftBottom;
    IntParameter mLeftTop;
    IntParameter mRightBottom;
    IntParameter mRightTop;

  private:
    // The "EG" and "Mod" words; the gate runs in both.
    void ProcessEnvelopeParams(int mode, const ModulationSourceData* data, EffectSweepAudioRateParams& sweep)
    {
        const int32_t lb = mLeftBottom.GetValueWithModulationsQ14(data);
        const int32_t lt = mLeftTop.GetValueWithModulationsQ14(data);
        const int32_t rb = mRightBottom.GetValueWithModulationsQ14(data);
        const int32_t rt = mRightTop.GetValueWithModulationsQ14(data);
        EffectSweep::WriteChannels(mode, Derived::ChannelWords(lb, lt), Derived::ChannelWords(rb, rt), sweep);
        sweep.trigger = EffectSweep::kGate.Word(mTriggerSource, mThreshold, data);
        sweep.modulation =
            EffectSweep::ModulationWord(mModulationValue.GetValueWithModulationsQ14(data),
                                        EffectSweep::kValueMaxQ14, Derived::kPositionMaxQ14, lb, lt, rb, rt);
        sweep.attack = EffectSweep::AttackStep(mAttack.GetValueWithModulationsQ14(data));
        sweep.decay = EffectSweep::DecayCoefficient(mDecay.GetValueWithModulationsQ14(data));
    }

    void ChangeEnabled()
    {
        EffectSweep::ApplyEnablement(mSweepMode.GetInt(),
                                     {{mLfoOnly[0], mLfoOnly[1]},
                                      {&mLeftBottom, &mLeftTop, &mRightBottom, &mRightTop},
                                      {&mTriggerSource, &mThreshold, &mAttack, &mDecay},
                                      &mModulationValue,
                                      &mLfo});
    }

    Object* mLfoOnly[2] = {nullptr, nullptr};
};
} // namespace Quorvane
