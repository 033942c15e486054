#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "ProductBase/SectionElements/AnalogValueCalibration.pb.h"
#include "Storage/StorableServerObject.h"

namespace Quorvane
{
class IntegerParameterDescriptor;

namespace ProductSectionElements
{
// An analog controller of the instrument (pedal, lever): raw readings 0 to
// 1023 become calibrated values, and the user calibrates the travel through
// the controller's parameters. What a calibrated value does is the
// subclass's SubHandleCalibratedValue.
//
// Readings arrive on the panel driver's thread while the calibration
// parameters change on other threads; the state both sides touch is atomic.
class AnalogControllerBase
    : public StorableServerObject<TavuProtocolMessage::ProductSectionElements::AnalogValueCalibration,
                                  ServerObject, false>
{
  public:
    using Message = TavuProtocolMessage::ProductSectionElements::AnalogValueCalibration;
    // Lowest and highest calibrated value.
    using CalibratedValueRange = std::pair<int32_t, int32_t>;

    static constexpr CalibratedValueRange DefaultCalibratedValueRange{0, 127};
    static constexpr CalibratedValueRange PitchBendCalibratedValueRange{0, 16383};
    static constexpr int kMinRawValue = 0;
    static constexpr int kMaxRawValue = 1023;

    AnalogControllerBase();
    ~AnalogControllerBase() override;

    void Initialize(const char* name, int minimumSpan, int margin);
    // A factory calibration; one with min at or above max is refused, as a
    // stored one is, so the span never becomes zero.
    void SetMinMaxValues(int min, int max);

    void Store(Message& message) const override;
    void Recall(const Message& message) override;
    virtual void HandleRawValue(int raw);
    virtual void SendDefaultValue();
    virtual void ResendLastValue();
    virtual CalibratedValueRange GetCalibratedValueRange() const { return DefaultCalibratedValueRange; }
    virtual bool IsBool() const { return false; }
    virtual int ConvertRawToCalibrated(int raw) const;
    virtual void HandleCalibratedValue(int value);
    virtual void SubSendDefaultValue();
    virtual void SubHandleCalibratedValue(int value) = 0;
    virtual bool IsAvailable() const { return true; }
    virtual void CalibrationBegan() {}
    virtual void CalibrationEnded() {}

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void ResetCalibrationValues();
    void BeginCalibration();
    void EndCalibration();
    void RefreshCanCalibrate();

    bool IsCalibrating() const { return mEnableCalibration.GetInt() == 1; }
    int GetMin() const { return mMin.GetInt(); }
    int GetMax() const { return mMax.GetInt(); }
    int GetSpan() const { return mSpan.load(std::memory_order_acquire); }
    int GetLastCalibratedValue() const { return mLastCalibratedValue.load(std::memory_order_acquire); }
    int GetLastRawValue() const { return mLastRawValue.load(std::memory_order_acquire); }
    bool HasRawValue() const { return mHasRawValue.load(std::memory_order_acquire); }

    BoolParameter& GetEnableCalibration() { return mEnableCalibration; }
    BoolParameter& GetFinishCalibrationWhenAvailable() { return mFinishCalibrationWhenAvailable; }
    const ReadOnlyBoolParameter& GetCanCalibrate() const { return mCanCalibrate; }
    IntParameter& GetCalibrationMin() { return mCalibrationMin; }
    IntParameter& GetCalibrationMax() { return mCalibrationMax; }
    IntParameter& GetMinParameter() { return mMin; }
    IntParameter& GetMaxParameter() { return mMax; }

    // "Controller Analog Value", 0 to 1023, and "Damper Polarity", -1 to 1.
    static const IntegerParameterDescriptor* GetAnalogValueDescriptor();
    static const IntegerParameterDescriptor* GetPolarityDescriptor();

    static int ClampRawValue(int raw);

  protected:
    // The linear conversion onto the calibrated range.
    int ConvertLinear(int raw) const;
    void SetInitialCalibrationDirection(bool downwards) { mInitialDirectionDownwards = downwards; }
    static void SetInternal(ParameterBase& parameter, int value);
    // Clears the last reading, as an unplugged jack has none.
    void ForgetRawValue();
    void ClearConverted() { mConverted.store(false, std::memory_order_release); }
    bool WasConverted() const { return mConverted.load(std::memory_order_acquire); }

  private:
    void ApplyMinMax(int min, int max);

    BoolParameter mEnableCalibration;
    BoolParameter mFinishCalibrationWhenAvailable;
    ReadOnlyBoolParameter mCanCalibrate;
    IntParameter mCalibrationMin;
    IntParameter mCalibrationMax;
    IntParameter mMin;
    IntParameter mMax;

    std::atomic<int> mSpan{kMaxRawValue};
    std::atomic<int> mLastCalibratedValue{0};
    std::atomic<bool> mConverted{false};
    std::atomic<int> mMargin{0};
    std::atomic<int> mMinimumSpan{0};
    std::atomic<bool> mInitialDirectionDownwards{false};
    std::atomic<bool> mDirectionDownwards{false};
    std::atomic<bool> mStartPending{false};
    std::atomic<int> mStartRawValue{0};
    std::atomic<int> mLastRawValue{0};
    std::atomic<bool> mHasRawValue{false};
    std::atomic<bool> mSent{false};
};

// A controller that rests in the middle of its travel (the bend lever): the
// centre band gives the centre value, the two sides are linear.
class ZeroCenterAnalogControllerBase : public AnalogControllerBase
{
  public:
    static constexpr int kDefaultCenterHalfWidth = 10;

    ZeroCenterAnalogControllerBase();
    ~ZeroCenterAnalogControllerBase() override;

    // Leaves "Center Min" and "Center Max" where they are.
    void Initialize(const char* name, int minimumSpan, int margin, int centerHalfWidth);
    void SetCenter(int center);

    void Store(Message& message) const override;
    void Recall(const Message& message) override;
    CalibratedValueRange GetCalibratedValueRange() const override { return PitchBendCalibratedValueRange; }
    int ConvertRawToCalibrated(int raw) const override;
    void SubSendDefaultValue() override;
    void CalibrationEnded() override;

    int GetCenterValue() const;
    IntParameter& GetCenterMin() { return mCenterMin; }
    IntParameter& GetCenterMax() { return mCenterMax; }

  private:
    IntParameter mCenterMin;
    IntParameter mCenterMax;
    std::atomic<int> mCenterHalfWidth{kDefaultCenterHalfWidth};
};

// A pedal on a jack that can be unplugged: readings count only while plugged.
class PedalBase : public AnalogControllerBase
{
  public:
    PedalBase();
    ~PedalBase() override;

    void Initialize(const char* name, int minimumSpan, int margin, int controllerNumber, bool firstFlag,
                    bool initialDirectionDownwards);

    void HandleRawValue(int raw) override;
    void ResendLastValue() override;
    bool IsAvailable() const override { return IsConnected(); }
    virtual void SetConnected(bool connected);

    bool IsConnected() const { return mConnected.GetBool(); }
    int GetControllerNumber() const { return mControllerNumber.load(std::memory_order_acquire); }
    const ReadOnlyBoolParameter& GetConnectedParameter() const { return mConnected; }

  private:
    ReadOnlyBoolParameter mConnected;
    std::atomic<int> mControllerNumber{0};
    std::atomic<bool> mFirstFlag{false};
};

// A pedal whose switching direction is read from its rest position.
class PolarizedPedalBase : public PedalBase
{
  public:
    static constexpr int kReversedAbove = 765;
    static constexpr int kNormalAtOrBelow = 254;

    PolarizedPedalBase();
    ~PolarizedPedalBase() override;

    void HandleRawValue(int raw) override;
    int ConvertRawToCalibrated(int raw) const override;
    void SubSendDefaultValue() override;
    void CalibrationEnded() override;
    void SetConnected(bool connected) override;
    void UpdatePolarity(int raw);

    int GetPolarity() const { return mPolarity.GetInt(); }
    IntParameter& GetPolarityParameter() { return mPolarity; }

  private:
    IntParameter mPolarity;
};

// A continuous damper pedal with the half-damper curve.
class DamperPedalBase : public PolarizedPedalBase
{
  public:
    static constexpr int kCurveOffset = 38;

    int ConvertRawToCalibrated(int raw) const override;

    // The half-damper curve, 256 entries.
    static int GetDamperCurveEntry(int index);
};
} // namespace ProductSectionElements
} // namespace Quorvane
