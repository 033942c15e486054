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

template <typename Function> closure* make_closure(Function function, bool selfDeleting)
{
    return new function_closure<std::decay_t<Function>>(std::move(function), selfDeleting);
}

// The arguments are kept by value: the closure may run long after the call
// that made it has returned.
template <typename Class, typename... Method, typename... Args>
closure* make_method_closure(bool selfDeleting, Class* object, void (Class::*method)(Method...), Args... args)
{
    return make_closure([object, method, args...]() mutable { (object->*method)(args...); }, selfDeleting);
}
} // namespace internal

// One-shot: deletes itself after run.
template <typename Function> closure* new_callback(Function function)
{
    return internal::make_closure(std::move(function), true);
}

template <typename Class, typename Arg1>
closure* new_callback(Class* object, void (Class::*method)(Arg1), std::decay_t<Arg1> arg1)
{
    return internal::make_method_closure(true, object, method, std::move(arg1));
}

template <typename Class, typename Arg1, typename Arg2>
closure* new_callback(Class* object, void (Class::*method)(Arg1, Arg2), std::decay_t<Arg1> arg1,
                      std::decay_t<Arg2> arg2)
{
    return internal::make_method_closure(true, object, method, std::move(arg1), std::move(arg2));
}

// Permanent: survives run; its owner deletes it.
template <typename Function> closure* new_permanent_callback(Function function)
{
    return internal::make_closure(std::move(function), false);
}

template <typename Class, typename Arg1>
closure* new_permanent_callback(Class* object, void (Class::*method)(Arg1), std::decay_t<Arg1> arg1)
{
    return internal::make_method_closure(false, object, method, std::move(arg1));
}

template <typename Class, typename Arg1, typename Arg2>
closure* new_permanent_callback(Class* object, void (Class::*method)(Arg1, Arg2), std::decay_t<Arg1> arg1,
                                std::decay_t<Arg2> arg2)
{
    return internal::make_method_closure(false, object, method, std::move(arg1), std::move(arg2));
}
} // namespace rpcz
