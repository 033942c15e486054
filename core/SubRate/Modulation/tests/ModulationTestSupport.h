/*
 * Builds small object trees, modulation sources and channel data by hand, so that tests can
 * evaluate modulated parameters with values they choose. A ContextOwner is attached below the
 * Tree's root and looks sources up in its own map; AddRoute then gives a parameter a route to one
 * of those source ids. When the parameter is evaluated with a ChannelData, the value comes from a
 * FixedSource, which a test may change between two evaluations.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Object/ObjectDirectory.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationContext.h"

namespace Quorvane::ModulationTest
{

// 1.0 in Q30.
constexpr int kOne = 1 << 30;

// A source with a value set by the test.
class FixedSource : public ModulationSource
{
  public:
    FixedSource(std::string name, int value, ModulationSourceCategory category = ModulationSourceCategoryLFO)
        : ModulationSource(std::move(name)), value(value), category(category)
    {
    }
    // In Q14, 16384 is 1.0 and 8192 is a half. The query data is ignored, so the answer is the
    // same for each channel and voice.
    int GetValueQ14(const ModulationSourceData*) const override { return value; }
    bool HasValidValue(const ModulationSourceData*) const override { return valid; }
    ModulationSourceCategory GetModulationSourceCategory() const override { return category; }
    void IncrementModulatorReferenceCount(ModulationSourceSelector*) override { ++references; }
    void DecrementModulatorReferenceCount(ModulationSourceSelector*) override { --references; }

    int value;
    bool valid = true;
    ModulationSourceCategory category;
    int references = 0;
};

// A server object that owns a context with a few sources of its own, like
// a performance or a patch does.
class ContextOwner : public ServerObject, public ModulationContext
{
  public:
    ContextOwner(const char* name, ModulationContext* fallback, const char* sourceName,
                 const char* targetName)
        : ServerObject(name), ModulationContext(fallback, {sourceName, targetName})
    {
        AddChildObject(&GetModulationMatrix());
    }
    ~ContextOwner() override
    {
        // Has to happen in the destructor body: the sources and parameters below are members and
        // are destroyed only after the body ends.
        UninitializeModulationContext();
        RemoveChildObject(GetIndexOfChildObject(&GetModulationMatrix()), 1, false);
    }

    Object* GetContextOwnerObject() const override { return const_cast<ContextOwner*>(this); }
    ModulationContext* GetModulationContext() const override { return const_cast<ContextOwner*>(this); }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override
    {
        // An unknown id gives null. The search stays in this owner's map and does not go on to the
        // fallback context.
        auto it = sources.find(id);
        return it == sources.end() ? nullptr : it->second.get();
    }

    FixedSource& AddSource(ModulationSourceId id, const char* name, int value,
                           ModulationSourceCategory category = ModulationSourceCategoryLFO)
    {
        // Adding an id a second time destroys the former source, and references to it dangle.
        // Adding other ids is harmless, because the map holds pointers and the sources themselves
        // do not move.
        auto& slot = sources[id];
        slot = std::make_unique<FixedSource>(name, value, category);
        return *slot;
    }

    // A modulatable parameter registered as a child.
    IntParameter& AddParameter(const char* name, const ParameterDescriptor* descriptor, int value)
    {
        auto& slot = parameters[name];
        slot = std::make_unique<IntParameter>();
        RegisterParameter(*slot, name, descriptor, ParameterValue(value), Enabled);
        return *slot;
    }

    std::map<ModulationSourceId, std::unique_ptr<FixedSource>> sources;
    // Declared after the sources, so the parameters are destroyed before them.
    std::map<std::string, std::unique_ptr<IntParameter>> parameters;
};

// The root of a small tree, resolvable by full path.
class Tree
{
  public:
    // The engine directory is one global pointer. Keep a single Tree alive at a time, since the
    // destructor sets it to null whichever Tree was set last.
    Tree() : root(""), directory(&root) { ObjectDirectory::SetEngineDirectory(&directory); }
    ~Tree() { ObjectDirectory::SetEngineDirectory(nullptr); }

    ServerObject root;
    RootObjectDirectory directory;
};

// Query data over one channel state.
class ChannelData : public ChannelValuesModulationSourceData
{
  public:
    VoiceSubRateParams* GetMutableVoiceSubRateParams() const override { return voice; }
    int GetChannelVoiceCount() const override { return channelVoices; }
    int GetPatchVoiceCount() const override { return patchVoices; }

    VoiceSubRateParams* voice = nullptr;
    int channelVoices = 0;
    int patchVoices = 0;
};

// Channel data that belongs to a performance (any address will do).
class PerformanceChannelData : public ChannelData
{
  public:
    // The address serves as an identity only; nothing may read a Performance through it.
    Performance* GetPerformance() const override { return reinterpret_cast<Performance*>(performance); }
    char* performance = nullptr;
};

inline Modulation& AddRoute(ModulatableIntParameterBase& parameter, ModulationSourceId source, int intensity)
{
    // The new route is appended, so the count before the call is its index: with two children
    // present it becomes child 2.
    const int index = parameter.GetNumChildObjects();
    parameter.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    auto& route = *static_cast<Modulation*>(parameter.GetMutableChildObject(index));
    route.GetSourceSelector().SetValue(ParameterValue(source), Object::ChangeTypeInternal, false);
    route.GetIntensityParameter().SetValue(ParameterValue(intensity), Object::ChangeTypeInternal, false);
    return route;
}

} // namespace Quorvane::ModulationTest
