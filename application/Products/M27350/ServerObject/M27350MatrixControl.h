#pragma once

#include "M27350SectionBase.h"
#include "Parameter/ParameterBase.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace TavuProtocolMessage::M27350
{
class SensorCalibrationData;
} // namespace TavuProtocolMessage::M27350

namespace Quorvane::M27350
{
class MainOutput;

// The nine touch bars: each bar parameter is bound to a target of the organ,
// the key/layer section or the master equaliser, by "Target". A touched bar
// writes its target as a user change; a target changed otherwise recalls
// its bar and tells the panel's sensor where it now stands. It also runs the
// touch-sensor calibration with the panel and keeps its nine records.
class MatrixControl : public SectionBase, private EventHandlerBase, private Object::Listener
{
  public:
    static constexpr int kNumBars = 9;
    static constexpr int kRecordSize = 64;
    static constexpr int kViewTypeDelayMs = 500;

    enum Target : int
    {
        TargetOrgan = 0,
        TargetKeyLayer = 1,
        TargetEQ = 2,
    };
    enum ViewType : int
    {
        ViewTW3Upper = 0,
        ViewTW3Lower = 1,
        ViewJexUpper = 2,
        ViewJexLower = 3,
        ViewCompactMTBOn = 4,
        ViewCompactMTBOff = 5,
        ViewKeyLayer = 6,
        ViewEQ = 7,
    };

    explicit MatrixControl(RootObject* root);
    ~MatrixControl() override;
    MatrixControl(const MatrixControl&) = delete;
    MatrixControl& operator=(const MatrixControl&) = delete;

    using ServerObject::GetName;

    // Once the root's sections exist: binds the watched objects and the bars.
    void Initialize();
    void SetTarget(int target);
    void UpdateMatrixViewType();
    void UpdateMatrixBars(int target);
    void RecallMatrixBarValue(int bar);
    void ResetSensorSmoother(int bar);
    void BackupLastBarPosition(int bar, float position);

    bool HandleSensorCalibrationEvent(const TavuProtocolMessage::SensorCalibrationEvent& event) override;
    void StoreSensorCalibrationData(TavuProtocolMessage::M27350::SensorCalibrationData& message) const;
    void RecallSensorCalibrationData(const TavuProtocolMessage::M27350::SensorCalibrationData& message);

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    IntParameter& GetTarget() { return mTarget; }
    ReadOnlyIntParameter& GetMatrixViewType() { return mMatrixViewType; }
    BoolParameter& GetEnableSensorCalibration() { return mEnableSensorCalibration; }
    BoolParameter& GetRequestSensorCalibrationData() { return mRequestSensorCalibrationData; }
    IntParameter& GetBar(int bar) { return mBars[bar]; }
    Object* GetBarTarget(int bar) const { return mTargets[bar]; }
    int GetLastSensorPosition(int bar) const { return mLastSensorPositions[bar]; }
    const std::string& GetRecord(int bar) const { return mRecords[bar]; }
    int GetCalibrationLine() const { return mCalibrationLine.load(); }

    static const ParameterDescriptor& GetTargetDescriptor();
    static const ParameterDescriptor& GetViewTypeDescriptor();

  protected:
    // The engine's main output; a test may give another.
    virtual MainOutput* GetMainOutput() const;

  private:
    class UpdateMatrixViewTypeSharedThreadTimer : public SharedThreadTimer
    {
      public:
        explicit UpdateMatrixViewTypeSharedThreadTimer(MatrixControl* control) : mControl(control) {}
        ~UpdateMatrixViewTypeSharedThreadTimer() override { StopTimer(); }

      protected:
        void TimerCallback() override;

      private:
        MatrixControl* mControl;
    };

    void ObjectValueChanged(Object* object) override;
    void ObjectEnablementChanged(Object* object) override;
    void ObjectDeleted(Object* object) override;

    int SensorPosition(int bar, float position) const;
    void StopListeningToTargets();
    void StopListeningToWatched();
    void SetInternal(Object& parameter, int value);
    void EnableCalibrationParameters(bool enable);

    IntParameter mTarget;
    ReadOnlyIntParameter mMatrixViewType;
    BoolParameter mEnableSensorCalibration;
    BoolParameter mRequestSensorCalibrationData;
    IntParameter mBars[kNumBars];
    IntParameter mZeroOnBrightness;
    IntParameter mZeroOffBrightness;
    IntParameter mOffBrightness;

    UpdateMatrixViewTypeSharedThreadTimer mViewTypeTimer{this};
    std::mutex mViewTypeMutex;
    bool mRecalling = false;
    int32_t mLastTarget = 0;
    std::atomic<int32_t> mBusy{0};
    Object* mTargets[kNumBars] = {};
    int32_t mLastSensorPositions[kNumBars] = {};
    // Organ "Type", "UpperLower", "Percussion"; key/layer "Assignable Type 1", "2".
    Object* mWatched[5] = {};
    std::atomic<int32_t> mCalibrationLine{-1};
    std::string mRecords[kNumBars];
    bool mInitialized = false;
};
} // namespace Quorvane::M27350
