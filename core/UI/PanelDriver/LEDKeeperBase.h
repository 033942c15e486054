#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
class LED;
class LEDLoadingAnimationBase;
class LEDSet;
class LEDUnit;

// The registry of a panel mode's LEDs and LED sets by hardware id. It owns
// what it registered; an object whose own id differs from the id given is
// not registered and stays the caller's.
class LEDKeeperBase
{
  public:
    LEDKeeperBase();
    virtual ~LEDKeeperBase();
    LEDKeeperBase(const LEDKeeperBase&) = delete;
    LEDKeeperBase& operator=(const LEDKeeperBase&) = delete;

    // A second object under a registered id is deleted, but the id is
    // listed again in the order.
    LEDSet* AddLEDSet(int id, LEDSet* set);
    LEDUnit* AddLED(int id, LEDUnit* unit);
    // Binds the LED's main parameter in the state and sets the state, which
    // sends its first state, then registers it.
    LEDUnit* AddLED(int id, LED* led, const std::string& path);
    LEDUnit* AddLED(int id, LED* led, const std::string& state, const std::string& path);

    // Owned like the sets, without an order.
    LEDLoadingAnimationBase* AddLoadingAnimation(int id, LEDLoadingAnimationBase* animation);

    LEDSet* GetLEDGroup(int id) const;
    LEDUnit* GetLED(int id) const;
    LEDLoadingAnimationBase* GetLoadingAnimattion(int id) const;
    // The ids given to AddLED, in order, a refused second unit's included.
    const std::vector<int>& GetLEDOrder() const { return mLEDOrder; }
    // The ids given to AddLEDSet, in order, likewise.
    const std::vector<int>& GetLEDSetOrder() const { return mLEDSetOrder; }

    // False when nothing is kept under the id.
    bool SetLEDSetValue(int id, int value, bool force);
    bool SetLEDBrightness(int id, int brightness);
    bool SetLEDCurrentState(int id, const std::string& state);
    bool SetLEDSetCurrentState(int id, const std::string& state);
    bool StartLoadingAnimation(int id);
    bool StopLoadingAnimation(int id);

    // Every LED, then every LED set, in registration order, sends its state again.
    void ResendLedStatus();
    // Every LED, then every LED set, resolves its paths again and recomputes.
    void ResetLedParamConnection();

  private:
    std::map<int, std::unique_ptr<LEDSet>> mLEDSets;
    std::map<int, std::unique_ptr<LEDUnit>> mLEDUnits;
    std::vector<int> mLEDSetOrder;
    std::vector<int> mLEDOrder;
    std::map<int, std::unique_ptr<LEDLoadingAnimationBase>> mLoadingAnimations;
};
} // namespace Quorvane
