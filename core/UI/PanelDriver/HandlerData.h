#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Object/Object.h"

namespace Quorvane
{
// The binding of a panel handler or LED to objects by path, grouped into
// named states of which one is current. Only the current state's paths and
// those of "Common" are resolved.
//
// A handler's events arrive on the panel's thread while the "Client" thread
// binds it again when the performance is replaced: every read and change of
// the binding holds the binding lock, which is held for nothing longer than
// copying a list. Paths resolve (a request to the server) and objects are
// let go (a last release takes the client's lock) without it, so a reader
// never waits for a resolution, and each read sees the old binding or the
// new, never one half rewritten.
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
        // A state of a binding, guarded by the binding's lock.
        State(std::string name, std::recursive_mutex* guard) : mName(std::move(name)), mGuard(guard) {}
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
        int GetObjectListSize() const;
        ObjectRef GetObject(int index) const;
        // Every slot at one moment.
        std::vector<ObjectRef> GetObjects() const;
        // Empties every slot that holds the object.
        void ForgetObject(const Object* object);

        int mainParameterIndex = -1;

      private:
        friend class HandlerData;

        // A connection in three steps: what it needs is copied under the
        // lock, the paths resolve without it, and the resolved objects are
        // put in place under it.
        struct Connection
        {
            bool needsConnection = false;
            // False when the state had nothing to do.
            bool resolve = false;
            bool result = false;
            std::vector<std::string> paths;
            std::vector<ObjectRef> given;
            // The objects held at the start, then those resolved, and last
            // those the state gave up, let go once the lock is free.
            std::vector<ObjectRef> objects;
        };
        std::unique_lock<std::recursive_mutex> Lock() const;
        Connection BeginConnection() const;
        static void ResolveConnection(Connection& connection, bool force);
        void EndConnection(Connection& connection);
        // Empties the slots; the caller lets the objects go.
        std::vector<ObjectRef> TakeObjects();

        std::string mName;
        std::recursive_mutex* mGuard = nullptr;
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
    // Every slot of the current state at one moment: an event that walks
    // them sees one binding.
    std::vector<ObjectRef> GetCurrentParameters();
    ObjectRef GetMainParameter();

    // The current state's name and slots at one moment.
    struct CurrentBinding
    {
        // Empty without a current state.
        std::string state;
        std::vector<ObjectRef> objects;
        int mainParameterIndex = -1;

        bool Enabled() const { return !state.empty(); }
        ObjectRef Get(int index) const;
        ObjectRef Main() const { return Get(mainParameterIndex); }
    };
    // An event that reads the state and its objects sees one binding.
    CurrentBinding GetCurrentBinding();

  protected:
    State& GetCommonState() { return mCommonState; }

    // SetCurrentState in its two steps, for a caller that chooses the state
    // under a lock of its own: the choice takes only the binding lock and
    // hands back the objects the state let go, for the caller to release
    // once its lock is free; the connection resolves whatever state is
    // current when it runs.
    bool SelectCurrentState(const std::string& name, std::vector<ObjectRef>& released);
    bool ConnectCurrentState(bool force);

  private:
    int mId;
    mutable std::recursive_mutex mBindingMutex;
    std::string mCurrentStateName;
    State mCommonState{kCommonState, &mBindingMutex};
    // Counts the changes of the binding, so that a connection resolved
    // without the lock is put in place only over the binding it began from.
    std::uint64_t mBindingGeneration = 0;
    std::vector<std::unique_ptr<State>> mStates;
    bool mDestroying = false;
};
} // namespace Quorvane
