#pragma once

#include "Object/ServerObject.h"
#include "SubRate/Fx/ChannelMixer/ChannelMixerEffect.pb.h"
#include "SubRate/Fx/EffectObjectParameterTable.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct ChannelMixerAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t leftToLeft;   // Q31 signed
    int32_t leftToRight;  // Q31 signed
    int32_t rightToLeft;  // Q31 signed
    int32_t rightToRight; // Q31 signed
};
static_assert(sizeof(ChannelMixerAudioRateParams) == 24);
static_assert(offsetof(ChannelMixerAudioRateParams, leftToLeft) == 8);
static_assert(offsetof(ChannelMixerAudioRateParams, rightToRight) == 20);

// A 2 x 2 gain matrix from the two inputs to the two outputs: each input
// channel has its own trim, polarity and balance.
class EffectChannelMixer
    : public ParameterTableEffect<EffectChannelMixer, TavuProtocolMessage::ChannelMixerEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 12;

    class Channel : public ServerObject
    {
      public:
        Channel(const char* name, float trimDb, bool invert, int pan);
        ~Channel() override;

        // The channel's gains to the left and to the right output.
        virtual void DoProcessSubRate(const ModulationSourceData* data, int& toLeft, int& toRight);
        void Store(TavuProtocolMessage::ChannelMixerEffect_ChannelParams& message) const;
        void Recall(const TavuProtocolMessage::ChannelMixerEffect_ChannelParams& message);

        // The two gains of a linear level g, a pan word p (Q31) and a polarity.
        static void Gains(float g, int32_t p, bool invert, int& toLeft, int& toRight);

        static const EffectObjectParameterTable<Channel> kParameters;

      private:
        IntParameter mInputTrim;
        IntParameter mInvert;
        IntParameter mPan;

        static const EffectObjectParameterRow<Channel> kRows[];
    };

    EffectChannelMixer(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectChannelMixer() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::ChannelMixerEffect& message) const override;
    void Recall(const TavuProtocolMessage::ChannelMixerEffect& message) override;

    static const EffectParameterTable kParameters;

    Channel& GetLeft() { return mLeft; }
    Channel& GetRight() { return mRight; }

  private:
    Channel mLeft;
    Channel mRight;
};
} // namespace Quorvane
