#pragma once

#include "UI/PanelDriver/EventHandlerBase.h"

namespace Quorvane::M27350
{
// Mode 15: asks the matrix control to calibrate its touch sensors and
// returns to the playing mode when it reports the calibration finished.
class MatrixControlCalibrationPanelEventHandler : public EventHandlerBase, public Object::Listener
{
  public:
    static constexpr const char* kName = "M27350 Matrix Control Calibration";
    static constexpr const char* kEnableSensorCalibrationPath =
        "|M27350|Matrix Control|Enable Sensor Calibration";

    MatrixControlCalibrationPanelEventHandler();
    ~MatrixControlCalibrationPanelEventHandler() override;

    void ObjectValueChanged(Object* object) override;

  private:
    ObjectRef mEnableSensorCalibration;
};
} // namespace Quorvane::M27350
