/*
 * Gives the control tests a world in which a panel, a settings tree and a scratch file system can
 * be driven and observed. A test builds the analog world, makes one external test current through
 * the executor, then feeds raw analog values straight into the panel's volume entry. Setting
 * changes come back through a listener as text lines, and LED commands are parsed back into
 * numbers. Lifetimes carry the design: the settings tree must be attached before the handler set
 * starts and must outlive the world that refers to it.
 */
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DiagTestSupport.h"
#include "Util/PlatformRoot.h"
#include "Util/tests/support/TemporaryFolder.h"

namespace Quorvane::M27350::Diag::Testing
{
// A fresh platform root for the files the tests read; dropped afterwards.
class DiagScratchRoot
{
  public:
    // The folder is declared before the path taken from it, so it exists by the time the platform
    // root is set. The destructor's body runs before the members go, so the root is switched away
    // before the folder is dropped.
    DiagScratchRoot() { SetPlatformRoot(mRoot.string()); }
    ~DiagScratchRoot() { SetPlatformRoot(""); }
    void Write(const std::string& path, const std::string& content) const
    {
        // Paths are given absolute, such as "/a/b". The leading slash has to go, because joining
        // an absolute path would replace the scratch root instead of extending it. An empty path
        // throws.
        const std::filesystem::path file = mRoot / path.substr(1);
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so it is closed at the end of this statement and the content
        // can be read as soon as the call returns.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }
    void Remove(const std::string& path) const { std::filesystem::remove(mRoot / path.substr(1)); }
    std::string Read(const std::string& path) const
    {
        // A file that cannot be opened reads as an empty string, so a missing file and an empty
        // one look the same to the caller.
        std::ifstream in(mRoot / path.substr(1), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::filesystem::path& Path() const { return mRoot; }

  private:
    ::Quorvane::Testing::TemporaryFolder mFolder{"quorvane-diag"};
    std::filesystem::path mRoot{mFolder.Path()};
};

// The settings the analog and keyboard tests write, each recorded in the
// order written as "name value".
class DiagSettingsTree : public Object::Listener
{
  public:
    // Builds two branches: the debug settings stand alone, while the lever's limits sit under
    // product, keyboard and lever. The names form the paths by which settings are found, so they
    // must match the code under test.
    DiagSettingsTree()
    {
        for (auto& [parameter, name] :
             std::vector<std::pair<IntParameter*, const char*>>{{&keyboardType, "Keyboard Type"},
                                                                {&midiInput, "Enable External MIDI Input"},
                                                                {&midiOutput, "Enable External MIDI Output"},
                                                                {&gain, "Output Gain"},
                                                                {&frequency, "Output Frequency"},
                                                                {&mcbsp1, "McBSP1 Output"}})
            Register(debug, *parameter, name);
        for (auto& [parameter, name] :
             std::vector<std::pair<IntParameter*, const char*>>{{&leverMax, "Max"},
                                                                {&leverMin, "Min"},
                                                                {&centerMax, "Center Max"},
                                                                {&centerMin, "Center Min"}})
            Register(lever, *parameter, name);
        product.AddChildObject(&keyboard);
        keyboard.AddChildObject(&lever);
    }
    // The parameters and child objects are members, so the listener and the child links are taken
    // away here, while both ends still exist.
    ~DiagSettingsTree() override
    {
        for (IntParameter* parameter : mParameters)
            parameter->RemoveListener(this);
        keyboard.RemoveChildObject(0, keyboard.GetNumChildObjects(), false);
        product.RemoveChildObject(0, product.GetNumChildObjects(), false);
    }
    // Call before the world's handler set starts; the tree must outlive it.
    void AttachTo(DiagWorld& world)
    {
        world.preferences.AddChildObject(&debug);
        world.root.AddChildObject(&product);
    }
    void ObjectValueChanged(Object* object) override
    {
        // An object that is not a parameter is recorded with value 0. A lever write appears as,
        // for example, "Max 690".
        auto* parameter = dynamic_cast<ParameterBase*>(object);
        std::lock_guard<std::mutex> lock(mMutex);
        mWrites.push_back(std::string(object->GetName()) + " " +
                          std::to_string(parameter != nullptr ? parameter->GetValue().GetInt32() : 0));
    }
    std::vector<std::string> TakeWrites()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::string> writes;
        // The swap under the lock hands over the lines and empties the record in one step, so each
        // write is returned once.
        writes.swap(mWrites);
        return writes;
    }

    // Declared before the parameters registered with its address, so it is destroyed after them.
    // The range holds values such as 690 or 20000 with room to spare.
    IntegerParameterDescriptor wide{"Diag Test Wide", -100000, 100000, false};
    ServerObject debug{"Debug Settings"};
    ServerObject product{"M27350"};
    ServerObject keyboard{"Keyboard"};
    ServerObject lever{"Bend Lever"};
    IntParameter keyboardType, midiInput, midiOutput, gain, frequency, mcbsp1;
    IntParameter leverMax, leverMin, centerMax, centerMin;

  private:
    void Register(ServerObject& owner, IntParameter& parameter, const char* name)
    {
        owner.RegisterParameter(parameter, name, &wide, ParameterValue(0), Object::Enabled);
        parameter.AddListener(this);
        mParameters.push_back(&parameter);
    }
    std::vector<IntParameter*> mParameters;
    std::mutex mMutex;
    std::vector<std::string> mWrites;
};

// Makes the first external test of this set-up current, as a step would.
inline bool DiagControlsStartTest(TestSetup setup)
{
    // The search runs by group, then index, and the first match wins when a set-up is listed
    // twice. A set-up outside the current external lists gives false, which callers assert on.
    for (int group = 0; group < PanelEventHandler::GetExtTestTableSize(); ++group)
        for (int index = 0; index < PanelEventHandler::GetExtTestTableNum(group); ++index)
            if (PanelEventHandler::GetExtTestTablePtr(group)[index].setup == setup)
            {
                PanelEventHandler::Serialised(
                    [&]
                    {
                        // The position must be set first, because the set-up starts whichever test
                        // the position names. The leading 1 selects the external list.
                        DiagWorld::Position(1, group, index);
                        PanelEventHandler::SetupExtTest(false, false);
                    });
                return true;
            }
    return false;
}

// Waits for the condition, generously; true when it came.
template <class F> bool DiagControlsWaitFor(F&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is checked before the deadline, so one that already holds returns without
    // sleeping. It runs on the calling thread about every 5 ms for up to ten seconds.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The last brightness each LED was set to with its state, from the commands.
inline std::map<int, std::pair<int, int>> DiagControlsLedLevels(const std::vector<std::string>& calls)
{
    std::map<int, std::pair<int, int>> levels;
    for (const std::string& call : calls)
    {
        int id = 0, state = 0, brightness = 0, rate = 0;
        // Calls that do not give all four numbers are skipped, and a later command replaces an
        // earlier one. "led 161 2 127 3" is stored as 161 with state 2 and brightness 127.
        if (std::sscanf(call.c_str(), "led %d %d %d %d", &id, &state, &brightness, &rate) == 4)
            levels[id] = {state, brightness};
    }
    return levels;
}

// The world of one analog test, with the lever's calibration settings.
struct AnalogWorld
{
    AnalogWorld()
    {
        // The handler set may look settings up as it starts, so the tree has to be in place first.
        tree.AttachTo(world);
        world.Start();
    }
    void Move(int id, int value) { PanelEventHandler::VolumeHandler(static_cast<unsigned>(id), value); }
    DiagScratchRoot root;
    DiagSettingsTree tree;
    // Declared last, so it is built after the scratch root and the tree, and destroyed before
    // them.
    DiagWorld world{"factory-test"};
};
} // namespace Quorvane::M27350::Diag::Testing
