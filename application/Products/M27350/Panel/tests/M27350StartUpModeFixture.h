#pragma once

// The start-up modes on a local tree and the real panel device driver: the
// parameters they read, the progress root and one progress item under it.
#include <gtest/gtest.h>

#include <memory>

#include "M27350LedTestSupport.h"
#include "Object/ProgressItem.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "application/Products/M27350/Panel/PreloadProgressMode.h"

namespace Quorvane::M27350::LedTesting
{
class StartUpModeFixture : public ::testing::Test
{
  protected:
    StartUpModeFixture(const char* itemName, int panelMode, bool deleteLeftItems)
        : mItemName(itemName), mDeleteLeftItems(deleteLeftItems)
    {
        tree.Add("|M27350|Panel Mode", 0, 22, panelMode);
        tree.Add("|M27350|JEX Logo LED", 0, 1, 0);
        tree.Add("|M27350|Matrix Control|Matrix LED Zero On Brightness", 0, 127, 100);
        tree.Add("|M27350|Matrix Control|Matrix LED Zero Off Brightness", 0, 127, 20);
        tree.Add("|M27350|Matrix Control|Matrix LED Off Brightness", 0, 127, 10);
        // The progress root hangs off the tree's root by a placeholder
        // parameter, then loses it.
        tree.Add("|Progress|Placeholder", 0, 1, 0);
        progress = GetRoot("|Progress");
        progress->RemoveChildObject("Placeholder", false);
    }
    // Called by the fixture's TearDown once its mode is gone.
    void ClearProgress()
    {
        if (item)
            DeleteItem();
        progress->RemoveChildObject(0, progress->GetNumChildObjects(), mDeleteLeftItems);
        PreloadProgressWatcher::sPreloadGoneFallbackMs = 5000;
    }
    ServerObject* GetRoot(const char* path)
    {
        return static_cast<ServerObject*>(PanelObjectClient::GetInstalled()->GetObjectInternal(path).get());
    }
    void AddItem(int percent)
    {
        item = std::make_unique<ProgressItem>(mItemName, 100);
        item->SetCurrentProgressValue(percent);
        progress->AddChildObject(item.get());
    }
    void DeleteItem()
    {
        progress->RemoveChildObject(progress->GetIndexOfChildObject(item.get()), 1, false);
        item.reset();
    }

    LedTestTree tree;
    PanelRecordRig panel;
    ServerObject* progress = nullptr;
    std::unique_ptr<ProgressItem> item;

  private:
    const char* mItemName;
    bool mDeleteLeftItems;
};
} // namespace Quorvane::M27350::LedTesting
