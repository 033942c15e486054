#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::Testing
{
// A test during which the panel event manager also sends to a recording
// driver; skipped where an earlier test of the process deleted the manager.
class RecordingDriverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        manager = PanelEventManager::GetInstance();
        ASSERT_NE(manager, nullptr);
        manager->RegisterDriver(&driver, false);
    }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->UnregisterDriver(&driver);
    }
    // What was sent since the last call.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> calls = driver.Calls();
        driver.ClearCalls();
        return calls;
    }

    RecordingPanelDriver driver;
    PanelEventManager* manager = nullptr;
};
} // namespace Quorvane::Testing
