/*
 * Gives the LED tests a parameter tree to change on one side and, on the other, the panel commands
 * that the change causes. LedTestTree builds nodes and parameters from paths, and its client
 * resolves them while it lives. PanelRecordRig registers a driver with the shared
 * PanelEventManager and cuts the bytes its peer receives into eight-byte messages. Take turns
 * these into PanelRecord values for comparison with those built by LedOff, LedOn, LedBlink and
 * LedCycle, and Apply folds them into a brightness map. Each Take uses up what it returns, so a
 * test calls it once per step.
 */
#pragma once

// The panel LEDs on a local tree and the real panel device driver: the
// tests read back the exact records the panel would receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/SystemPreferences.h"
#include "Object/ServerObject.h"
#include "PanelDriverTestSupport.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "Util/Thread.h"

namespace Quorvane::M27350::LedTesting
{
// A mode's handler set made and given to the manager as its queued set, and
// taken back before it goes.
template <class Mode> void InstallMode(std::unique_ptr<Mode>& mode)
{
    // The caller keeps ownership and the manager gets a raw pointer. The argument has to be empty
    // here, since assigning over a held mode would delete a handler that is still registered.
    mode = std::make_unique<Mode>();
    PanelEventManager::GetInstance()->AddEventHandler(mode.get(), PanelEventManager::kCallbackQueued);
}
template <class Mode> void UninstallMode(std::unique_ptr<Mode>& mode)
{
    // An empty pointer is accepted, so a teardown can call this whether or not a mode was
    // installed.
    if (!mode)
        return;
    // Removal comes before reset, or the manager would be left with a pointer to a deleted
    // handler. The callback kind matches the one used in InstallMode.
    PanelEventManager::GetInstance()->RemoveEventHandler(mode.get(), PanelEventManager::kCallbackQueued);
    mode.reset();
}

// One panel command: its code and the three bytes the LED commands use.
struct PanelRecord
{
    // 1 is off, 2 on, 3 blink and 26 cycle, as the builders below fill it.
    int code;
    int p5;
    int p6;
    // The LED id for codes 1 to 3, but the low byte of the frequency for a cycle.
    int p7;
    bool operator==(const PanelRecord& other) const
    {
        return code == other.code && p5 == other.p5 && p6 == other.p6 && p7 == other.p7;
    }
};

// Lets a failed comparison print readable records. LedBlink(7, 2, 127) comes out as {3, 0x0, 0x5f,
// 7}; the switch back to decimal covers the id and the next record's code.
inline std::ostream& operator<<(std::ostream& out, const PanelRecord& r)
{
    return out << "{" << r.code << ", 0x" << std::hex << r.p5 << ", 0x" << r.p6 << ", " << std::dec << r.p7
               << "}";
}

inline PanelRecord LedOff(int id)
{
    return {1, 0, 0, id};
}
inline PanelRecord LedOn(int id, int brightness)
{
    return {2, 0, brightness, id};
}
// rate: 0 for 0.5 Hz, 2 for 2 Hz, 3 for 4 Hz.
inline PanelRecord LedBlink(int id, int rate, int brightness)
{
    // The rate takes the top three bits and the upper five bits of a 7-bit brightness take the
    // rest: rate 2 at 127 is 64 | 31 = 0x5F. The two lowest brightness bits are lost, so 124 to
    // 127 give the same record.
    return {3, 0, ((rate << 5) | (brightness >> 2)) & 0xFF, id};
}
inline PanelRecord LedCycle(int id, int pattern, int q12)
{
    // The id keeps seven bits and the pattern sits above them, so only patterns 0 and 1 fit the
    // byte. Id 5, pattern 1 and 0x2000 give 0x85, 0x20 and 0.
    return {26, (id & 0x7F) | (pattern << 7), (q12 >> 8) & 0xFF, q12 & 0xFF};
}

// One row for LedTestTree::Add, with the fields in the order of its arguments.
struct LedTestPath
{
    const char* path;
    int minimum;
    int maximum;
    int value;
};

// What the product's tree holds of the paths the playing mode's LEDs use.
// The touch bars run 0..16, so that their positions are exact sixteenths.
constexpr LedTestPath kLedTestPaths[] = {
    {"|M27350|JEX Logo LED", 0, 127, 0},
    {"|M27350|Organ|Type", 0, 2, 0},
    {"|M27350|Organ|Section On/Off", 0, 1, 1},
    {"|M27350|Organ|Section Volume", 0, 127, 127},
    {"|M27350|Organ|Preset Variation", 0, 15, 0},
    {"|M27350|Organ|Percussion", 0, 1, 0},
    {"|M27350|Organ|Vibrato/Chorus", 0, 1, 0},
    {"|M27350|Organ|UpperLower", 0, 2, 0},
    {"|M27350|Organ|Organ Split", 0, 1, 0},
    {"|M27350|Organ|Rotary Enable", 0, 1, 0},
    {"|M27350|Organ|Rotary Speed", 0, 1, 0},
    {"|M27350|Organ|Rotary Slow", 0, 20000, 800},
    {"|M27350|Organ|Rotary Fast", 0, 20000, 6700},
    {"|M27350|Electric Piano|Type", 0, 2, 0},
    {"|M27350|Electric Piano|Section On/Off", 0, 1, 1},
    {"|M27350|Electric Piano|Section Volume", 0, 127, 127},
    {"|M27350|Electric Piano|Preset Variation", 0, 8, 0},
    {"|M27350|Acoustic Piano|Type", 0, 2, 0},
    {"|M27350|Acoustic Piano|Section On/Off", 0, 1, 1},
    {"|M27350|Acoustic Piano|Section Volume", 0, 127, 127},
    {"|M27350|Acoustic Piano|Preset Variation", 0, 8, 0},
    {"|M27350|Key/Layer|Type", 0, 5, 0},
    {"|M27350|Key/Layer|Section On/Off", 0, 1, 1},
    {"|M27350|Key/Layer|Section Volume", 0, 127, 127},
    {"|M27350|Key/Layer|Preset Variation", 0, 98, 0},
    {"|M27350|Key/Layer|Assignable Type 1", 0, 2, 0},
    {"|M27350|Key/Layer|Assignable Type 2", 0, 2, 0},
    {"|M27350|Matrix Control|Target", 0, 2, 0},
    {"|M27350|Matrix Control|Matrix View Type", 0, 7, 0},
    {"|M27350|Matrix Control|Matrix Bar 1", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 2", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 3", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 4", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 5", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 6", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 7", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 8", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix Bar 9", 0, 16, 0},
    {"|M27350|Matrix Control|Matrix LED Zero On Brightness", 0, 127, 100},
    {"|M27350|Matrix Control|Matrix LED Zero Off Brightness", 0, 127, 20},
    {"|M27350|Matrix Control|Matrix LED Off Brightness", 0, 127, 10},
    {"|M27350|Effect|Effect Type", 0, 5, 0},
    {"|M27350|Effect|Insert Effect On/Off", 0, 1, 0},
    {"|M27350|Delay|Section On/Off", 0, 1, 0},
    {"|M27350|Reverb|Section On/Off", 0, 1, 0},
    {"|M27350|Dynamics|Enable", 0, 1, 0},
    {"|M27350|Scene Control|Scene", 0, 3, 0},
    {"|M27350|Scene Control|Scene Bank", 0, 3, 0},
    {"|M27350|Scene Control|Scene Edited", 0, 1, 0},
    {"|M27350|Scene Control|Octave", -2, 2, 0},
    {"|M27350|Scene Control|Vortelle Rotary Enable", 0, 1, 0},
    {"|M27350|Transpose|Value", -12, 12, 0},
    {"|M27350|Transpose|On/Off", 0, 1, 0},
    {"|M27350|Keyboard|Split", 0, 1, 0},
    {"|M27350|Logo Params|R", 0, 127, 127},
    {"|M27350|Logo Params|G", 0, 127, 127},
    {"|M27350|Logo Params|B", 0, 127, 64},
    {"|System Preferences|Current System Tempo", 2000, 30000, 12000},
    {"|System Preferences|Enable Vortelle Controller", 0, 1, 0},
    {"|Main Output|Valve Drive|ValveDrive Depth", 0, 100, 0},
    {"|Main Output|Valve Drive|Enable", 0, 1, 1},
    {"|Main Output|Master EQ|Enable", 0, 1, 1},
};

// A tree of plain parameters made from their paths, resolved by the
// panel's object client while it lives.
class LedTestTree
{
  public:
    LedTestTree() : mClient(mRoot) {}
    ~LedTestTree()
    {
        // Children are detached while they still exist. Members are destroyed in reverse order,
        // parameters before nodes and mRoot last, so a parent would otherwise be left pointing at
        // destroyed children.
        for (auto& node : mNodes)
            node->RemoveChildObject(0, node->GetNumChildObjects(), false);
        // The root is not in mNodes and needs its own pass.
        mRoot.RemoveChildObject(0, mRoot.GetNumChildObjects(), false);
    }

    // An integer parameter "|A|B|Name" with the range given.
    IntParameter& Add(const std::string& path, int minimum, int maximum, int value)
    {
        // For "|A|B|Name" the cut is at 4: the parent is "|A|B" and the name is "Name". A path has
        // to begin with '|', because that is what brings Node's recursion down to the empty path.
        const auto cut = path.rfind('|');
        ServerObject& parent = Node(path.substr(0, cut));
        // The descriptor gets the full path, the registration below only the last part. Both
        // strings are kept in mNames so that their c_str() pointers stay valid as long as the
        // tree.
        mDescriptors.push_back(std::make_unique<IntegerParameterDescriptor>(mNames.emplace_back(path).c_str(),
                                                                            minimum, maximum, false));
        auto& parameter = *mParameters.emplace_back(std::make_unique<IntParameter>());
        parent.RegisterParameter(parameter, mNames.emplace_back(path.substr(cut + 1)).c_str(),
                                 mDescriptors.back().get(), ParameterValue(value), Object::Enabled);
        // If a path is added twice, Get and Set use the later parameter.
        mByPath[path] = &parameter;
        return parameter;
    }
    // A text parameter, for paths that must not hold an integer.
    StringParameter& AddText(const std::string& path, const std::string& text)
    {
        const auto cut = path.rfind('|');
        ServerObject& parent = Node(path.substr(0, cut));
        // Text parameters are not entered in mByPath, so Get and Set cannot reach them; the caller
        // keeps the returned reference.
        auto& parameter = *mTexts.emplace_back(std::make_unique<StringParameter>());
        parent.RegisterParameter(parameter, mNames.emplace_back(path.substr(cut + 1)).c_str(),
                                 &NameStringParameterDescriptor::Instance, ParameterValue(text.c_str()),
                                 Object::Enabled);
        return parameter;
    }
    // Every path of the playing mode's LEDs except those left out.
    void AddPlayingModePaths(const std::vector<std::string>& without = {})
    {
        // Paths are left out by exact match, and a name in the list that matches no row is ignored
        // without a failure.
        for (const LedTestPath& p : kLedTestPaths)
            if (std::find(without.begin(), without.end(), p.path) == without.end())
                Add(p.path, p.minimum, p.maximum, p.value);
    }
    // Throws std::out_of_range for a path that Add was not given.
    IntParameter& Get(const std::string& path) { return *mByPath.at(path); }
    // For a client of a test's own over the same tree.
    ServerObject& Root() { return mRoot; }
    // The calibration tests count on listeners having run by the time this returns.
    void Set(const std::string& path, int value)
    {
        Get(path).SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

  private:
    ServerObject& Node(const std::string& path)
    {
        // The empty path is the root and ends the recursion.
        if (path.empty())
            return mRoot;
        // Nodes are shared by full path, so "|A|X" and "|A|Y" hang under one "|A".
        auto found = mNodeByPath.find(path);
        if (found != mNodeByPath.end())
            return *found->second;
        // Missing ancestors are made first, from the root downwards.
        const auto cut = path.rfind('|');
        ServerObject& parent = Node(path.substr(0, cut));
        auto& node = *mNodes.emplace_back(
            std::make_unique<ServerObject>(mNames.emplace_back(path.substr(cut + 1)).c_str()));
        parent.AddChildObject(&node);
        mNodeByPath[path] = &node;
        return node;
    }

    // Declared first, so that it exists before mClient takes it and is destroyed after everything
    // that refers to it.
    ServerObject mRoot{""};
    Quorvane::Testing::PanelTreeClient mClient;
    // A deque, because emplace_back leaves the existing strings where they are; a vector could
    // move them and invalidate the pointers given out.
    std::deque<std::string> mNames;
    std::vector<std::unique_ptr<ServerObject>> mNodes;
    std::vector<std::unique_ptr<IntegerParameterDescriptor>> mDescriptors;
    std::vector<std::unique_ptr<IntParameter>> mParameters;
    std::vector<std::unique_ptr<StringParameter>> mTexts;
    std::map<std::string, ServerObject*> mNodeByPath;
    std::map<std::string, IntParameter*> mByPath;
};

// The panel device driver registered with the panel event manager, its
// records read back by a peer.
class PanelRecordRig
{
  public:
    // Reserved for the end marker. A test must not light this LED itself, or Take would stop at
    // that record.
    static constexpr int kSentinelId = 250;

    PanelRecordRig()
    {
        // The driver is connected to its peer before the manager learns of it, so no record is
        // sent without a reader. A failure here is noted but does not stop the constructor.
        EXPECT_TRUE(mDriver.Open());
        EXPECT_TRUE(mPeer.Accept());
        PanelEventManager::GetInstance()->RegisterDriver(&mDriver, false);
    }
    ~PanelRecordRig()
    {
        // Unregistered before it is closed, so that the manager has no closed or destroyed driver
        // to send to.
        PanelEventManager::GetInstance()->UnregisterDriver(&mDriver);
        mDriver.Close();
    }

    // The records sent since the last call: a sentinel queued behind them
    // marks the end.
    std::vector<PanelRecord> Take()
    {
        // Switching an LED on makes a code 2 record, which is what the search below looks for. It
        // is sent by the same route as the LEDs' own records and so arrives after them.
        PanelEventManager::GetInstance()->SetLedState(kSentinelId, TavuProtocolMessage::LED_STATE_ON, 1,
                                                      TavuProtocolMessage::LED_BLINK_RATE_NONE);
        // The limit only matters on failure; normally the loop ends as soon as the sentinel is in.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // A read may end in the middle of a message, so the bytes are gathered in mBytes
            // across rounds and calls.
            const std::vector<uint8_t> got = mPeer.Receive();
            mBytes.insert(mBytes.end(), got.begin(), got.end());
            // Only whole messages are looked at: with 20 bytes the offsets 0 and 8 are checked and
            // the last 4 bytes wait for the rest. Byte 3 is the code and bytes 5 to 7 are the
            // record's values.
            for (std::size_t at = 0; at + 8 <= mBytes.size(); at += 8)
            {
                if (mBytes[at + 3] == 2 && mBytes[at + 7] == kSentinelId)
                {
                    std::vector<PanelRecord> records;
                    for (std::size_t r = 0; r < at; r += 8)
                        records.push_back({mBytes[r + 3], mBytes[r + 5], mBytes[r + 6], mBytes[r + 7]});
                    // The sentinel goes with the records before it, and later bytes stay for the
                    // next call.
                    mBytes.erase(mBytes.begin(), mBytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
                    return records;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::ostringstream tail;
        // At most the last four messages are shown. The cast prints numbers, as uint8_t would
        // print characters.
        for (std::size_t at = mBytes.size() > 32 ? mBytes.size() - 32 : 0; at < mBytes.size(); ++at)
            tail << static_cast<int>(mBytes[at]) << " ";
        ADD_FAILURE() << "the sentinel never arrived; " << mBytes.size() << " bytes, last: " << tail.str();
        return {};
    }

    // The panel's LEDs as the records leave them: id to brightness.
    std::map<int, int> mLeds;
    // The state builds up over calls, so records have to be applied in the order taken. A blink is
    // stored as its negated p6, rate included: LedBlink(7, 2, 127) leaves -95. Cycle records are
    // skipped because their p7 is not an id.
    std::map<int, int> Apply(const std::vector<PanelRecord>& records)
    {
        for (const PanelRecord& r : records)
            if (r.code >= 1 && r.code <= 3)
                mLeds[r.p7] = r.code == 1 ? 0 : r.code == 2 ? r.p6 : -r.p6;
        return mLeds;
    }

  private:
    Quorvane::Testing::PanelDevicePeer mPeer;
    SystemPreferences mPreferences;
    ThreadPool mPool{"High Priority", 8, SchedulingPolicy::RR, 500};
    // Declared after the preferences and the pool whose addresses it takes, so it is destroyed
    // before them.
    TavuHbxDriver mDriver{nullptr, &mPreferences, &mPool};
    std::vector<uint8_t> mBytes;
};
// The four displays' LEDs, 113 to 160, as the records taken since the last
// call leave them (an LED no record lit is 0).
inline std::map<int, int> DisplayLeds(PanelRecordRig& panel)
{
    // This uses up the pending records, so a Take right after it does not see them again.
    const std::map<int, int> leds = panel.Apply(panel.Take());
    std::map<int, int> picked;
    // All 48 ids get an entry, so two results can be compared as whole maps.
    for (int id = 113; id <= 160; ++id)
        picked[id] = leds.count(id) != 0 ? leds.at(id) : 0;
    return picked;
}
} // namespace Quorvane::M27350::LedTesting
