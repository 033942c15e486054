#pragma once

#include "Util/SparseSet.h"

#include <google/protobuf/repeated_field.h>

#include <algorithm>
#include <set>

namespace Quorvane
{
// Sparse sets and plain sets to and from repeated message fields; a sparse
// set is stored as its boundaries, start and end alternating.
namespace ProtobufUtil
{
template <class T, class F>
void CopySparseSet(const SparseSet<T>& set, google::protobuf::RepeatedField<F>* field)
{
    field->Clear();
    for (std::size_t k = 0; k < set.GetNumberOfRanges(); ++k)
    {
        Range<T> r = set.GetRange(k);
        field->Add(static_cast<F>(r.start));
        field->Add(static_cast<F>(std::max(r.start, r.end)));
    }
}

template <class F, class T>
void CopySparseSet(const google::protobuf::RepeatedField<F>& field, SparseSet<T>& set)
{
    set.Clear();
    for (int i = 0; i + 1 < field.size(); i += 2)
    {
        T first = static_cast<T>(field.Get(i));
        T second = static_cast<T>(field.Get(i + 1));
        set.AddRange({first, std::max(first, second)});
    }
}

template <class F, class T> void CopySet(const google::protobuf::RepeatedField<F>& field, std::set<T>& set)
{
    for (F v : field)
        set.insert(static_cast<T>(v));
}
} // namespace ProtobufUtil
} // namespace Quorvane
