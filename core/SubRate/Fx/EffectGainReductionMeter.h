#pragma once

#include "Engine/Meters.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterDescriptor.h"

#include <cstdint>
#include <memory>

namespace Quorvane
{
// The meter records of a dynamics effect: its params record lies in the
// effect's DSP block, the status record in what the DSP writes back. Words
// are 16-bit little-endian.
struct PeakLevelMeterAudioRateParams
{
    uint16_t acknowledgement; // status word 0, echoed
};
struct PeakLevelMeterAudioRateStatus
{
    uint16_t counter;
    int16_t gain; // Q15 (32767: none) for the unipolar meter, signed Q12 for the bipolar one
};
struct StereoPeakLevelMeterAudioRateParams
{
    PeakLevelMeterAudioRateParams left;
    PeakLevelMeterAudioRateParams right;
};
struct StereoPeakLevelMeterAudioRateStatus
{
    PeakLevelMeterAudioRateStatus left; // gain word: reduction amount, Q15 (0: none)
    PeakLevelMeterAudioRateStatus right;
};
static_assert(sizeof(PeakLevelMeterAudioRateParams) == 2);
static_assert(sizeof(PeakLevelMeterAudioRateStatus) == 4);
static_assert(sizeof(StereoPeakLevelMeterAudioRateParams) == 4);
static_assert(sizeof(StereoPeakLevelMeterAudioRateStatus) == 8);

// Hundredths of a decibel of reduction, from 100 x the floor up to 0.
class GainReductionMeterParameterDescriptor : public BasicParameterDescriptor
{
  public:
    explicit GainReductionMeterParameterDescriptor(int minimumDb);

    std::string GetUnitText() const override { return "dB"; }

    // A Q15 gain report as a meter value. A negative report (a gain) reads
    // as 0; -32768, whose magnitude has no 16-bit form, as the floor.
    int ConvertAttenuationQ15ToMeterValue(int16_t attenuation) const;
    static float ConvertSignalLevelQ15ToDecibels(int16_t level);
};

// Hundredths of a decibel from 100 x the minimum to 100 x the maximum.
class BipolarGainReductionMeterParameterDescriptor : public BasicParameterDescriptor
{
  public:
    BipolarGainReductionMeterParameterDescriptor(int maximumDb, int minimumDb);

    std::string GetUnitText() const override { return "dB"; }

    // A signed Q12 gain report as a meter value; the sign of the report
    // inverts the decibels (-2048 reads +6.02 dB). -32768 reads as the
    // largest reduction, the minimum.
    int ConvertAttenuationQ12ToMeterValue(int16_t attenuation) const;
    static float ConvertSignalLevelQ12ToDecibels(int16_t level);
};

// A gain-reduction meter: a server object whose timed children hold the
// largest value since their last publication (every 250 ms while active).
// Update and NoStatus run on the sub-rate thread.
class EffectGainReductionMeterBase : public ServerObject
{
  public:
    EffectGainReductionMeterBase(int minimumDb, const char* name);
    ~EffectGainReductionMeterBase() override;

    virtual void Initialize() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;

    const GainReductionMeterParameterDescriptor& GetDescriptor() const { return *mDescriptor; }

  protected:
    void RegisterMeter(TimedMeterValue& meter, const char* name);
    void Raise(TimedMeterValue& meter, int16_t attenuation) const;

    std::shared_ptr<GainReductionMeterParameterDescriptor> mDescriptor;
};

class MonoEffectGainReductionMeter : public EffectGainReductionMeterBase
{
  public:
    MonoEffectGainReductionMeter(const char* name, int minimumDb);

    void Initialize() override;
    void Activate() override { mMeter.Activate(); }
    void Deactivate() override { mMeter.Deactivate(); }

    void Update(PeakLevelMeterAudioRateParams& params, const PeakLevelMeterAudioRateStatus& status);
    void NoStatus();
    // `status`: the effect's status record, which begins with the meter's
    // report; null while the DSP reports none.
    void Follow(PeakLevelMeterAudioRateParams& params, const void* status)
    {
        if (status != nullptr)
            Update(params, *static_cast<const PeakLevelMeterAudioRateStatus*>(status));
        else
            NoStatus();
    }

    TimedMeterValue& GetMeter() { return mMeter; }

  private:
    TimedMeterValue mMeter{"Timed Meter Value", 250};
};

class StereoEffectGainReductionMeter : public EffectGainReductionMeterBase
{
  public:
    StereoEffectGainReductionMeter(const char* name, int minimumDb);

    void Initialize() override;
    void Activate() override;
    void Deactivate() override;

    void Update(StereoPeakLevelMeterAudioRateParams& params,
                const StereoPeakLevelMeterAudioRateStatus& status);
    void NoStatus();
    // `status`: the effect's status record, which begins with the meter's
    // report; null while the DSP reports none.
    void Follow(StereoPeakLevelMeterAudioRateParams& params, const void* status)
    {
        if (status != nullptr)
            Update(params, *static_cast<const StereoPeakLevelMeterAudioRateStatus*>(status));
        else
            NoStatus();
    }

    TimedMeterValue& GetLeftMeter() { return mLeft; }
    TimedMeterValue& GetRightMeter() { return mRight; }

  private:
    TimedMeterValue mLeft{"Timed Meter Value", 250};
    TimedMeterValue mRight{"Timed Meter Value", 250};
};

class EffectBipolarGainReductionMeterBase : public ServerObject
{
  public:
    EffectBipolarGainReductionMeterBase(int maximumDb, int minimumDb, const char* name);
    ~EffectBipolarGainReductionMeterBase() override;

    virtual void Initialize() = 0;

    const BipolarGainReductionMeterParameterDescriptor& GetDescriptor() const { return *mDescriptor; }

  protected:
    std::shared_ptr<BipolarGainReductionMeterParameterDescriptor> mDescriptor;
};

class MonoEffectBipolarGainReductionMeter : public EffectBipolarGainReductionMeterBase
{
  public:
    MonoEffectBipolarGainReductionMeter(const char* name, int maximumDb, int minimumDb);

    void Initialize() override;
    void Activate() { mMeter.Activate(); }
    void Deactivate() { mMeter.Deactivate(); }

    void Update(PeakLevelMeterAudioRateParams& params, const PeakLevelMeterAudioRateStatus& status);
    void NoStatus();

    TimedMeterValue& GetMeter() { return mMeter; }

  private:
    TimedMeterValue mMeter{"Timed Meter Value", 250};
};
} // namespace Quorvane
