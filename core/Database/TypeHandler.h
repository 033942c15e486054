/*
 * Passes single values between C++ and Poco's binder, preparator and extractor. Each method
 * converts through the type that Native names for T, so callers keep their own integer types while
 * Poco sees its fixed-width ones. A null binder, preparator or extractor raises
 * Poco::NullPointerException before anything is moved.
 */
#pragma once

#include <Poco/Data/AbstractBinder.h>
#include <Poco/Data/AbstractExtractor.h>
#include <Poco/Data/AbstractPreparator.h>
#include <Poco/Data/DataException.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace Quorvane
{

// Moves one cell of the value types the tables use between SQL and C++.
// long long and unsigned long long travel as the data library's 64-bit types.
class TypeHandler
{
  public:
    template <typename T>
    static void bind(std::size_t pos, const T& value, Poco::Data::AbstractBinder::Ptr binder,
                     Poco::Data::AbstractBinder::Direction direction)
    {
        if (binder.isNull())
            throw Poco::NullPointerException("binder");
        const typename Native<T>::type native = static_cast<typename Native<T>::type>(value);
        binder->bind(pos, native, direction);
    }

    template <typename T>
    static void prepare(std::size_t pos, const T& value, Poco::Data::AbstractPreparator::Ptr preparator)
    {
        if (preparator.isNull())
            throw Poco::NullPointerException("preparator");
        const typename Native<T>::type native = static_cast<typename Native<T>::type>(value);
        preparator->prepare(pos, native);
    }

    // The default for a NULL cell.
    template <typename T>
    static T extract(std::size_t pos, const T& defaultValue, Poco::Data::AbstractExtractor::Ptr extractor)
    {
        if (extractor.isNull())
            throw Poco::NullPointerException("extractor");
        // Starts from a zero or empty value. The extractor reports a NULL cell by returning false,
        // and the default is then returned instead of this value.
        typename Native<T>::type native{};
        if (!extractor->extract(pos, native))
            return defaultValue;
        return static_cast<T>(native);
    }

  private:
    // Types without a specialization, such as std::string, pass through unchanged.
    template <typename T> struct Native
    {
        using type = T;
    };
};

// A specialization must be declared before the first use that would instantiate it, so new ones
// belong here in the header beside these.
template <> struct TypeHandler::Native<int>
{
    using type = Poco::Int32;
};
template <> struct TypeHandler::Native<unsigned int>
{
    using type = Poco::UInt32;
};
template <> struct TypeHandler::Native<long long>
{
    using type = Poco::Int64;
};
template <> struct TypeHandler::Native<unsigned long long>
{
    using type = Poco::UInt64;
};

} // namespace Quorvane
