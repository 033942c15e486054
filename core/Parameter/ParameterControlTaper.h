#pragma once

#include <memory>
#include <vector>

#include "Parameter/ParameterValue.h"

namespace TavuProtocolMessage
{
class ControlTaper;
}

namespace Quorvane
{

// Maps a control position (0.0 to 1.0) onto a parameter value and back.
class ParameterControlTaper
{
  public:
    virtual ~ParameterControlTaper() = default;

    virtual void Store(TavuProtocolMessage::ControlTaper& message) const = 0;
    virtual void Recall(const TavuProtocolMessage::ControlTaper& message) = 0;
    virtual ParameterValue TransformControlPositionToValue(float position) const = 0;
    virtual float TransformValueToControlPosition(const ParameterValue& value) const = 0;
    virtual void DebugDump(const char* prefix) const = 0;
    // A taper recalled from a message without points maps nothing; its
    // descriptor then falls back to the linear mapping.
    virtual bool IsEmpty() const { return false; }

    // Null unless the message holds a taper this system knows.
    static std::shared_ptr<const ParameterControlTaper>
    CreateAndRecall(const TavuProtocolMessage::ControlTaper& message);
};

class PiecewiseLinearParameterControlTaper : public ParameterControlTaper
{
  public:
    struct PiecewiseLinearTaperBreakPoint
    {
        float mControlPosition = 0.0f;
        ParameterValue mValue;
    };

    PiecewiseLinearParameterControlTaper() = default;

    void AddBreakPoint(float position, const ParameterValue& value);
    void AddBreakPoint(const PiecewiseLinearTaperBreakPoint& point);
    // (0.5 - width / 2, -value) and (0.5 + width / 2, value); a value that is
    // not an integer puts the integer 0 on the first point.
    void AddSymmetricCenteredBreakPoints(float width, const ParameterValue& value);

    void Store(TavuProtocolMessage::ControlTaper& message) const override;
    void Recall(const TavuProtocolMessage::ControlTaper& message) override;
    ParameterValue TransformControlPositionToValue(float position) const override;
    float TransformValueToControlPosition(const ParameterValue& value) const override;
    void DebugDump(const char* prefix) const override;
    bool IsEmpty() const override { return mBreakPoints.empty(); }

    const std::vector<PiecewiseLinearTaperBreakPoint>& GetBreakPoints() const { return mBreakPoints; }

  private:
    std::vector<PiecewiseLinearTaperBreakPoint> mBreakPoints;
};

} // namespace Quorvane
