#pragma once

#include <type_traits>
#include <utility>

namespace rpcz
{
// A callback run once on some thread of the RPC layer. One-shot closures
// delete themselves after run; permanent ones belong to whoever keeps them.
class closure
{
  public:
    virtual ~closure() = default;
    virtual void run() = 0;
};

namespace internal
{
template <typename Function> class function_closure : public closure
{
  public:
    function_closure(Function function, bool selfDeleting)
        : mFunction(std::move(function)), mSelfDeleting(selfDeleting)
    {
    }

    void run() override
    {
        // Copied out first: a one-shot closure is gone once its function returns.
        const bool selfDeleting = mSelfDeleting;
        mFunction();
        if (selfDeleting)
            delete this;
    }

  private:
    Function mFunction;
    bool mSelfDeleting;
};

// The arguments are kept by value: the closure may run long after the call
// that made it has returned.
template <typename Class, typename Arg1> class method_closure_1 : public closure
{
  public:
    using Method = void (Class::*)(Arg1);
    method_closure_1(Class* object, Method method, std::decay_t<Arg1> arg1, bool selfDeleting)
        : mObject(object), mMethod(method), mArg1(std::move(arg1)), mSelfDeleting(selfDeleting)
    {
    }

    void run() override
    {
        const bool selfDeleting = mSelfDeleting;
        (mObject->*mMethod)(mArg1);
        if (selfDeleting)
            delete this;
    }

  private:
    Class* mObject;
    Method mMethod;
    std::decay_t<Arg1> mArg1;
    bool mSelfDeleting;
};

template <typename Class, typename Arg1, typename Arg2> class method_closure_2 : public closure
{
  public:
    using Method = void (Class::*)(Arg1, Arg2);
    method_closure_2(Class* object, Method method, std::decay_t<Arg1> arg1, std::decay_t<Arg2> arg2,
                     bool selfDeleting)
        : mObject(object), mMethod(method), mArg1(std::move(arg1)), mArg2(std::move(arg2)),
          mSelfDeleting(selfDeleting)
    {
    }

    void run() override
    {
        const bool selfDeleting = mSelfDeleting;
        (mObject->*mMethod)(mArg1, mArg2);
        if (selfDeleting)
            delete this;
    }

  private:
    Class* mObject;
    Method mMethod;
    std::decay_t<Arg1> mArg1;
    std::decay_t<Arg2> mArg2;
    bool mSelfDeleting;
};
} // namespace internal

// One-shot: deletes itself after run.
template <typename Function> closure* new_callback(Function function)
{
    return new internal::function_closure<std::decay_t<Function>>(std::move(function), true);
}

template <typename Class, typename Arg1>
closure* new_callback(Class* object, void (Class::*method)(Arg1), std::decay_t<Arg1> arg1)
{
    return new internal::method_closure_1<Class, Arg1>(object, method, std::move(arg1), true);
}

template <typename Class, typename Arg1, typename Arg2>
closure* new_callback(Class* object, void (Class::*method)(Arg1, Arg2), std::decay_t<Arg1> arg1,
                      std::decay_t<Arg2> arg2)
{
    return new internal::method_closure_2<Class, Arg1, Arg2>(object, method, std::move(arg1), std::move(arg2),
                                                             true);
}

// Permanent: survives run; its owner deletes it.
template <typename Function> closure* new_permanent_callback(Function function)
{
    return new internal::function_closure<std::decay_t<Function>>(std::move(function), false);
}

template <typename Class, typename Arg1>
closure* new_permanent_callback(Class* object, void (Class::*method)(Arg1), std::decay_t<Arg1> arg1)
{
    return new internal::method_closure_1<Class, Arg1>(object, method, std::move(arg1), false);
}

template <typename Class, typename Arg1, typename Arg2>
closure* new_permanent_callback(Class* object, void (Class::*method)(Arg1, Arg2), std::decay_t<Arg1> arg1,
                                std::decay_t<Arg2> arg2)
{
    return new internal::method_closure_2<Class, Arg1, Arg2>(object, method, std::move(arg1), std::move(arg2),
                                                             false);
}
} // namespace rpcz
