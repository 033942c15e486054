#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Object/Object.h"

namespace Quorvane
{
// The binding of a panel handler or LED to objects by path, grouped into
// named states of which one is current. Only the current state's paths and
// those of "Common" are resolved. It is used on its owner's thread and
// takes no lock.
class HandlerData
{
  public:
    using ObjectRef = boost::intrusive_ptr<Object>;

    static constexpr const char* kNormalState = "Normal";
    static constexpr const char* kCommonState = "Common";

    class State
    {
      public:
        explicit State(std::string name) : mName(std::move(name)) {}
        virtual ~State() = default;

        const std::string& GetName() const { return mName; }

        bool AddParameter(const std::string& path);
        // An object already resolved, without a path to resolve again.
        bool AddParameter(ObjectRef object);

        // Resolves the paths when needed; true when the last path resolved.
        bool ConnectStateToParams(bool force);
        bool DisconnectStatefromParams();

        int GetNumPaths() const { return static_cast<int>(mPaths.size()); }
        // The path of entry i; empty for an object given resolved.
        const std::string& GetPath(int index) const { return mPaths.at(static_cast<std::size_t>(index)); }
        // The resolved objects, one slot per entry in entry order; a path
        // that did not resolve keeps its slot as null, so index i always
        // names entry i. Empty while disconnected.
        int GetObjectListSize() const { return static_cast<int>(mObjects.size()); }
        ObjectRef GetObject(int index) const;
        // Empties every slot that holds the object.
        void ForgetObject(const Object* object);

        int mainParameterIndex = -1;

      private:
        std::string mName;
        // One entry per added parameter: a path to resolve, or (empty path)
        // an object given resolved.
        std::vector<std::string> mPaths;
        std::vector<ObjectRef> mGivenObjects;
        // Empty while disconnected, else one slot per entry.
        std::vector<ObjectRef> mObjects;
        bool mNeedsConnection = true;
    };

    explicit HandlerData(int id);
    virtual ~HandlerData();
    HandlerData(const HandlerData&) = delete;
    HandlerData& operator=(const HandlerData&) = delete;

    virtual bool SetCurrentState(const std::string& name, bool force);
    virtual bool ResetStateConnection();

    int GetId() const { return mId; }

    // "Common" is never found here.
    State* GetState(const std::string& name, bool create);
    State* CreateState(const std::string& name);
    bool AddState(const std::string& name);

    int AddParameter(const std::string& state, const std::string& path);
    int AddMainParameter(const std::string& state, const std::string& path);
    // The index of the first added path.
    int AddParameters(const std::string& state, const std::vector<std::string>& paths);
    int AddCommonParameter(const std::string& path);

    // The paths bound in the state ("Common" too), in entry order; empty
    // when there is no such state.
    std::vector<std::string> GetStatePaths(const std::string& name) const;

    ObjectRef GetCommonParameter(int index) const;
    int GetCommonParameterListSize() const;

    State* GetCurrentState();
    std::string GetCurrentStateName();
    bool GetCurrentStateEnable();
    int GetCurrentParameterListSize();
    ObjectRef GetCurrentParameter(int index);
    ObjectRef GetMainParameter();

  protected:
    State& GetCommonState() { return mCommonState; }

  private:
    int mId;
    std::string mCurrentStateName;
    State mCommonState{kCommonState};
    std::vector<std::unique_ptr<State>> mStates;
    bool mDestroying = false;
};
} // namespace Quorvane
