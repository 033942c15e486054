#pragma once

#include <mutex>
#include <string>

#include "M27350LEDGroups.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "Util/SharedThreadTimer.h"

namespace Quorvane
{
class LEDKeeperBase;
}

namespace Quorvane::M27350
{
// One LED row across the nine touch bars, filled column by column with the
// auto import's percentage from bar 8 towards bar 0.
class AutoImportMeter : public M27350LEDGroupForMatrixControl
{
  public:
    static constexpr const char* kStateName = "Auto Import";
    static constexpr const char* kItemName = "Auto Import";
    static constexpr const char* kItemPath = "|Progress|Auto Import";

    AutoImportMeter(std::string name, int id, LEDKeeperBase* keeper);
    ~AutoImportMeter() override;

    bool IsLEDEnable() override { return true; }
    void ObjectValueChanged(Object* object) override;
    int GetEmissionVariation() override { return kNormal; }
    void ChildAdded(Object* parent, int index, int count) override;
    void ChildRemoved(Object* parent, int index, int count) override;

  private:
    void Reconnect();

    ObjectRef mProgressRoot;
    bool mItemConnected = false;
};

// One 7-segment display showing the version; every display ends the mode
// when the import is over.
class AutoImportWatcher : public M27350LEDGroupFor7Seg, private SharedThreadTimer
{
  public:
    static constexpr const char* kStateName = "Auto Import";
    static constexpr const char* kPreloadItemName = "Loading Initial Sound Data";

    AutoImportWatcher(std::string name, int id, LEDKeeperBase* keeper);
    ~AutoImportWatcher() override;

    void UpdateLED() override;
    bool IsLEDEnable() override { return true; }
    void UpdateDot(int value) override;
    void ChildAdded(Object* parent, int index, int count) override;
    void ChildRemoved(Object* parent, int index, int count) override;
    void ObjectDeleted(Object* object) override;

  private:
    void HoldItem();
    ObjectRef Item() const;
    void EndMode();
    // The import may be over before the mode is built, or its item come and
    // go unseen: the start-up's later steps end the mode then.
    void CheckImportOver(Object* root);
    void TimerCallback() override;

    ObjectRef mProgressRoot;
    // The item and what was seen of it change in the client's notices, and
    // are read on the timer's and the panel's threads too.
    mutable std::mutex mItemMutex;
    ObjectRef mItem;
    // "Auto Import" was among the progress root's children when last seen.
    bool mItemListed = false;
    // Going: no notice takes the item any more.
    bool mGoing = false;
    int mPanelModeIndex;
};

// Mode 22: the version on the displays and the import on the touch bars.
class AutoImportPanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350 Auto Import";
    static constexpr int kMode = 22;
    static constexpr int kPreloadProgressMode = 17;

    AutoImportPanelEventHandler();

  private:
    void Initialize();
};
} // namespace Quorvane::M27350
