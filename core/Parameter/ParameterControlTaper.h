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
    virtual void Recall(TavuProtocolMessage::ControlTaper const& message) = 0;
    virtual ParameterValue TransformControlPositionToValue(float position) const = 0;
    virtual float TransformValueToControlPosition(ParameterValue const& value) const = 0;
    virtual void DebugDump(char const* prefix) const = 0;
    // A taper recalled from a message without points maps nothing; its
    // descriptor then falls back to the linear mapping.
    virtual bool IsEmpty() const { return false; }

    // Null unless the message holds a taper this system knows.
    static std::shared_ptr<ParameterControlTaper const>
    CreateAndRecall(TavuProtocolMessage::ControlTaper const& message);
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

    void AddBreakPoint(float position, ParameterValue const& value);
    void AddBreakPoint(PiecewiseLinearTaperBreakPoint const& point);
    // (0.5 - width / 2, -value) and (0.5 + width / 2, value); a value that is
    // not an integer puts the integer 0 on the first point.
    void AddSymmetricCenteredBreakPoints(float width, ParameterValue const& value);

    void Store(TavuProtocolMessage::ControlTaper& message) const override;
    void Recall(TavuProtocolMessage::ControlTaper const& message) override;
    ParameterValue TransformControlPositionToValue(float position) const override;
    float TransformValueToControlPosition(ParameterValue const& value) const override;
    void DebugDump(char const* prefix) const override;
    bool IsEmpty() const override { return mBreakPoints.empty(); }

    std::vector<PiecewiseLinearTaperBreakPoint> const& GetBreakPoints() const { return mBreakPoints; }

  private:
    std::vector<PiecewiseLinearTaperBreakPoint> mBreakPoints;
};

} // namespace Quorvane
