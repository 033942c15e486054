#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane
{
class IntegerParameterDescriptor;

namespace ProductSectionElements
{
// The colour of the illuminated logo, "Logo Params", as two views kept in
// step: red, green and blue (not offered for editing) and hue in degrees,
// saturation in percent and value up to 127. Writing either view
// recomputes the other.
class LogoLEDParametersBase : public ServerObject, public SharedThreadTimer, public EventHandlerBase
{
  public:
    struct Rgb
    {
        int r;
        int g;
        int b;
        bool operator==(const Rgb& other) const = default;
    };
    struct Hsv
    {
        int h;
        int s;
        int v;
        bool operator==(const Hsv& other) const = default;
    };

    LogoLEDParametersBase();
    ~LogoLEDParametersBase() override;

    using ServerObject::GetName;

    bool HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& event) override;
    virtual void StartLogoTimer() {}
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    Rgb GetRgb() const { return {mR.GetInt(), mG.GetInt(), mB.GetInt()}; }
    Hsv GetHsv() const { return {mH.GetInt(), mS.GetInt(), mV.GetInt()}; }

    IntParameter& GetR() { return mR; }
    IntParameter& GetG() { return mG; }
    IntParameter& GetB() { return mB; }
    IntParameter& GetH() { return mH; }
    IntParameter& GetS() { return mS; }
    IntParameter& GetV() { return mV; }
    const IntParameter& GetH() const { return mH; }
    const IntParameter& GetS() const { return mS; }
    const IntParameter& GetV() const { return mV; }

    // The conversions, in single precision with ties to even.
    static Hsv RgbToHsv(const Rgb& rgb);
    static Rgb HsvToRgb(const Hsv& hsv);

    // "Logo Value" 0 to 127 and "Logo Hue Value" 0 to 360.
    static const IntegerParameterDescriptor* GetValueDescriptor();
    static const IntegerParameterDescriptor* GetHueDescriptor();

  protected:
    void TimerCallback() override {}

  private:
    // A change converts the view that changed, as it is now, into the other.
    // Conversions are serialised, so a change on another thread waits and
    // then converts the latest values; the converting thread's own writes
    // come back to HandleChildValueChanged and are ignored there.
    void ConvertHSVtoRGB(int h, int s, int v);
    void ConvertRGBtoHSV(int r, int g, int b);
    void SetRGB(int r, int g, int b);
    void SetHSV(int h, int s, int v);
    bool IsConvertingOnThisThread() const;

    std::mutex mConversionMutex;
    std::atomic<std::thread::id> mConvertingThread{};
    IntParameter mR;
    IntParameter mG;
    IntParameter mB;
    IntParameter mH;
    IntParameter mS;
    IntParameter mV;
};
} // namespace ProductSectionElements
} // namespace Quorvane
