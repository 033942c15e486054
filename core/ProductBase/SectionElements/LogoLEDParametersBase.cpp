/*
 * Keeps two descriptions of one colour in step, red/green/blue and hue/saturation/value. A change
 * to a parameter of one view enters through the change handler, which converts that whole view and
 * writes the three results into the other. Those writes come back to the same handler, so the id
 * of the converting thread is kept to recognise and drop them. The two conversion functions are
 * static and work on plain integers, apart from the parameters and the lock.
 */
#include "ProductBase/SectionElements/LogoLEDParametersBase.h"

#include <algorithm>
#include <cmath>

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"

namespace Quorvane::ProductSectionElements
{
namespace
{
// The integer nearest to x, ties to the even one (the default rounding mode).
int LogoNearest(float x)
{
    return static_cast<int>(std::nearbyint(x));
}

void LogoSetInternal(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Clears the converting thread however the conversion ends.
class LogoConvertingScope
{
  public:
    explicit LogoConvertingScope(std::atomic<std::thread::id>& thread) : mThread(thread)
    {
        mThread.store(std::this_thread::get_id(), std::memory_order_release);
    }
    ~LogoConvertingScope() { mThread.store(std::thread::id(), std::memory_order_release); }
    LogoConvertingScope(const LogoConvertingScope&) = delete;
    LogoConvertingScope& operator=(const LogoConvertingScope&) = delete;

  private:
    std::atomic<std::thread::id>& mThread;
};
} // namespace

const IntegerParameterDescriptor* LogoLEDParametersBase::GetValueDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Logo Value", 0, 127, false);
    return &descriptor;
}

const IntegerParameterDescriptor* LogoLEDParametersBase::GetHueDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Logo Hue Value", 0, 360, false);
    return &descriptor;
}

LogoLEDParametersBase::LogoLEDParametersBase() : ServerObject("Logo Params"), EventHandlerBase("")
{
    RegisterParameter(mR, "R", GetValueDescriptor(), ParameterValue(127), Disabled);
    RegisterParameter(mG, "G", GetValueDescriptor(), ParameterValue(127), Disabled);
    RegisterParameter(mB, "B", GetValueDescriptor(), ParameterValue(127), Disabled);
    RegisterParameter(mH, "H", GetHueDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mS, "S", &PercentParameterDescriptor::UnsignedNonModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mV, "V", GetValueDescriptor(), ParameterValue(16), Enabled);
}

LogoLEDParametersBase::~LogoLEDParametersBase()
{
    // The timer is stopped while this object is still whole, as its callback is a virtual function
    // of this class.
    StopTimer();
}

bool LogoLEDParametersBase::HandleKeyboard(const TavuProtocolMessage::KeyboardEvent& /*event*/)
{
    return false;
}

bool LogoLEDParametersBase::IsConvertingOnThisThread() const
{
    return mConvertingThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void LogoLEDParametersBase::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // This test must come before the lock: a write made by the conversion arrives on the thread
    // that already holds the mutex, and locking it again would deadlock.
    if (IsConvertingOnThisThread())
        return;
    const bool hsv = child == &mH || child == &mS || child == &mV;
    if (!hsv && child != &mR && child != &mG && child != &mB)
        return;
    std::lock_guard<std::mutex> lock(mConversionMutex);
    // Declared after the lock, so it is destroyed first and the id is cleared while the mutex is
    // still held. In the other order it could wipe the id of the next converting thread.
    LogoConvertingScope converting(mConvertingThread);
    if (hsv)
        ConvertHSVtoRGB(mH.GetInt(), mS.GetInt(), mV.GetInt());
    else
        ConvertRGBtoHSV(mR.GetInt(), mG.GetInt(), mB.GetInt());
}

void LogoLEDParametersBase::ConvertHSVtoRGB(int h, int s, int v)
{
    const Rgb rgb = HsvToRgb({h, s, v});
    SetRGB(rgb.r, rgb.g, rgb.b);
}

void LogoLEDParametersBase::ConvertRGBtoHSV(int r, int g, int b)
{
    const Hsv hsv = RgbToHsv({r, g, b});
    SetHSV(hsv.h, hsv.s, hsv.v);
}

void LogoLEDParametersBase::SetRGB(int r, int g, int b)
{
    LogoSetInternal(mR, r);
    LogoSetInternal(mG, g);
    LogoSetInternal(mB, b);
}

void LogoLEDParametersBase::SetHSV(int h, int s, int v)
{
    LogoSetInternal(mH, h);
    LogoSetInternal(mS, s);
    LogoSetInternal(mV, v);
}

LogoLEDParametersBase::Hsv LogoLEDParametersBase::RgbToHsv(const Rgb& rgb)
{
    const int maximum = std::max({rgb.r, rgb.g, rgb.b});
    const int minimum = std::min({rgb.r, rgb.g, rgb.b});
    const float d = static_cast<float>(maximum - minimum);
    Hsv hsv{0, 0, maximum};
    if (maximum != minimum)
    {
        // Adding 360 keeps the red sector from going negative, and the remainder folds a full turn
        // back to 0. For {127, 0, 1} the sum is -0.47 + 360 = 359.53, which rounds to 360 and
        // becomes hue 0. Equal components skip this block, which avoids a division by zero and
        // leaves hue and saturation at 0.
        if (maximum == rgb.r)
            hsv.h = LogoNearest(static_cast<float>(rgb.g - rgb.b) * 60.0f / d + 360.0f) % 360;
        else if (maximum == rgb.g)
            hsv.h = LogoNearest(static_cast<float>(rgb.b - rgb.r) * 60.0f / d) + 120;
        else
            hsv.h = LogoNearest(static_cast<float>(rgb.r - rgb.g) * 60.0f / d) + 240;
    }
    // Black has no maximum to divide by and keeps saturation 0.
    if (maximum != 0)
        hsv.s = LogoNearest(d / static_cast<float>(maximum) * 100.0f);
    return hsv;
}

LogoLEDParametersBase::Rgb LogoLEDParametersBase::HsvToRgb(const Hsv& hsv)
{
    const float x = static_cast<float>(hsv.h) / 60.0f;
    const float whole = std::floor(x);
    // The remainder maps hue 360 to sector 0, the same as hue 0.
    const int sector = static_cast<int>(whole) % 6;
    const float f = x - whole;
    const float s = static_cast<float>(hsv.s) / 100.0f;
    const float v = static_cast<float>(hsv.v);
    // p, q and t are the lowest, the falling and the rising component. Hue 90, saturation 100 and
    // value 127 give sector 1 and f = 0.5, so p is 0, q is 63.5 rounded to the even 64, and the
    // result is {64, 127, 0}.
    const int p = LogoNearest(v * (1.0f - s));
    const int q = LogoNearest(v * (1.0f - s * f));
    const int t = LogoNearest(v * (1.0f - (1.0f - f) * s));
    switch (sector)
    {
    case 0:
        return {hsv.v, t, p};
    case 1:
        return {q, hsv.v, p};
    case 2:
        return {p, hsv.v, t};
    case 3:
        return {p, q, hsv.v};
    case 4:
        return {t, p, hsv.v};
    case 5:
        return {hsv.v, p, q};
    default:
        // A negative hue selects no sector.
        return {0, 0, 0};
    }
}
} // namespace Quorvane::ProductSectionElements
