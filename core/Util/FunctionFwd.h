#pragma once

// Boost.Function declared without its header, for headers that only name
// the type in declarations; code that builds or calls one includes
// <boost/function.hpp>.
namespace boost
{
template <typename Signature> class function;
} // namespace boost
