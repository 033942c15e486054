#pragma once

namespace Quorvane
{

// A shared instance that exists from the first use, whichever file's static
// initialisers run first. The handle itself is constant-initialised; the
// object is a function-local static built by the factory on first use.
// Taking its address gives the object's address, so parameters point at
// `&SomeDescriptor::Instance` as they would at a plain static.
template <typename T> class SharedInstance
{
  public:
    using Factory = T* (*)();

    constexpr explicit SharedInstance(Factory factory) noexcept : mFactory(factory) {}
    SharedInstance(const SharedInstance&) = delete;
    SharedInstance& operator=(const SharedInstance&) = delete;

    T& Get() const { return *mFactory(); }
    T* operator&() const { return mFactory(); }
    T* operator->() const { return mFactory(); }
    T& operator*() const { return *mFactory(); }
    operator T&() const { return *mFactory(); }
    operator T*() const { return mFactory(); }

  private:
    Factory mFactory;
};

} // namespace Quorvane

// Defines `Class::Member` as a shared instance of Type built with the given
// constructor arguments.
#define QUORVANE_SHARED_INSTANCE(Type, Owner, Member, ...)                                                   \
    constinit const ::Quorvane::SharedInstance<Type> Owner::Member                                           \
    {                                                                                                        \
        []() -> Type*                                                                                        \
        {                                                                                                    \
            static Type instance{__VA_ARGS__};                                                               \
            return &instance;                                                                                \
        }                                                                                                    \
    }
