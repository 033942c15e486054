#pragma once

#include "UI/PanelDriver/LED.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <memory>
#include <vector>

namespace Quorvane
{
// A switch the panel has; it keeps no state of its own.
class Switch : public PanelObjectBase
{
  public:
    Switch(int id, const char* name) : PanelObjectBase(name != nullptr ? name : "", id) {}
    int GetState() const { return 0; }
};

// An analog control of the panel and its value range.
class Analog : public PanelObjectBase
{
  public:
    Analog(int id, const char* name) : PanelObjectBase(name != nullptr ? name : "", id) {}

    bool SetMinValue(int min);
    bool SetMaxValue(int max);
    bool SetValue(int value);
    int GetValue() const { return mValue; }
    int GetMinValue() const { return mMin; }
    int GetMaxValue() const { return mMax; }

  private:
    int32_t mMin = 0;
    int32_t mMax = 1023;
    int32_t mValue = 0;
};

// Which switches and analog channels the panel has, whatever drives it.
// Nothing registers controls by default, so analog ranges answer 0 to 1023.
// Registration happens before the panel runs; queries afterwards only read.
class PanelModel : public DeletedAtShutdown, public Singleton<PanelModel, true>
{
  public:
    PanelModel() = default;

    bool HasSwitch(int id) const;
    bool HasSwitch(const char* name) const;
    bool HasAnalogValueChannel(int id) const;
    bool HasAnalogValueChannel(const char* name) const;
    Analog* GetAnalog(int id) const;
    int GetMinAnalogValue(int id) const;
    int GetMaxAnalogValue(int id) const;

    void RegisterSwitch(int id, const char* name);
    void RegisterAnalogValue(int id, const char* name, int min, int max);

  private:
    std::vector<std::unique_ptr<Switch>> mSwitches;
    std::vector<std::unique_ptr<Analog>> mAnalogValues;
};
} // namespace Quorvane
