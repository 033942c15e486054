/*
 * Gives an effect's child objects a table of parameter rows with one shared implementation of
 * registration, storing and recalling. A row reaches its parameter through two function pointers
 * that take the owner, so the table refers to no particular object and can serve any number of
 * owners. Register has to accept the rows before Store or Recall runs, because those two
 * dereference the modulatable pointer on the strength of its check. The message work itself goes
 * to the static field helpers of EffectParameterTable.
 */
#pragma once

#include "Object/ServerObject.h"
#include "SubRate/Fx/EffectParameterTable.h"

#include <cstddef>
#include <stdexcept>

namespace Quorvane
{
// The parameters of an object an effect owns (a band, a tap) as rows, in
// registration order: registered as the object's own children and moved to
// and from the object's own message. The words are the object's writer's.
template <class Owner> struct EffectObjectParameterRow
{
    ParameterBase& (*parameter)(Owner& owner);
    // Returns null for a member that is not a modulatable integer; such a row can be registered
    // but must not name a stored field.
    ModulatableIntParameterBase* (*modulatable)(Owner& owner);
    const char* name;
    EffectDescriptorRef descriptor;
    int defaultValue;
    EffectStoredField field = NotStored();
    Object::Enablement enablement = Object::Enabled;
};

namespace EffectObjectParameterDetail
{
template <auto Member>
ParameterBase& Get(typename EffectParameterDetail::MemberTraits<decltype(Member)>::Class& owner)
{
    return owner.*Member;
}
template <auto Member>
ModulatableIntParameterBase*
GetModulatable(typename EffectParameterDetail::MemberTraits<decltype(Member)>::Class& owner)
{
    using Parameter = typename EffectParameterDetail::MemberTraits<decltype(Member)>::Parameter;
    // Decided at compile time: for an unrelated parameter type the pointer conversion would not
    // compile, so that branch must be discarded.
    if constexpr (std::is_base_of_v<ModulatableIntParameterBase, Parameter>)
        return &(owner.*Member);
    else
        return nullptr;
}
} // namespace EffectObjectParameterDetail

// {&Get<&Owner::mX>, &GetModulatable<&Owner::mX>} of a member.
#define QUORVANE_OBJECT_MEMBER(member)                                                                       \
    &::Quorvane::EffectObjectParameterDetail::Get<member>,                                                   \
        &::Quorvane::EffectObjectParameterDetail::GetModulatable<member>

template <class Owner> class EffectObjectParameterTable
{
  public:
    // Keeps a pointer to the rows, not a copy, so the array must outlive the table.
    template <std::size_t N>
    constexpr explicit EffectObjectParameterTable(const EffectObjectParameterRow<Owner> (&rows)[N])
        : mRows(rows), mNumRows(static_cast<int>(N))
    {
    }

    int GetNumRows() const { return mNumRows; }
    const EffectObjectParameterRow<Owner>& GetRow(int index) const { return mRows[index]; }

    void Register(Owner& owner) const
    {
        for (int i = 0; i < mNumRows; ++i)
        {
            const EffectObjectParameterRow<Owner>& row = mRows[i];
            // Tested before this row is registered, but the rows above it already are when this
            // throws.
            if (row.field.IsStored() && row.modulatable(owner) == nullptr)
                throw std::logic_error("a stored object parameter must be a modulatable integer");
            owner.RegisterParameter(row.parameter(owner), row.name, row.descriptor.Get(),
                                    ParameterValue(row.defaultValue), row.enablement);
        }
    }
    void Store(const Owner& owner, google::protobuf::Message& message) const
    {
        // The row accessors take a mutable owner; the parameter is only read here.
        auto& mutableOwner = const_cast<Owner&>(owner);
        for (int i = 0; i < mNumRows; ++i)
            if (mRows[i].field.IsStored())
                EffectParameterTable::StoreField(*mRows[i].modulatable(mutableOwner), message, mRows[i].field,
                                                 mRows[i].name);
    }
    void Recall(Owner& owner, const google::protobuf::Message& message) const
    {
        // Recalls in registration order.
        for (int i = 0; i < mNumRows; ++i)
            if (mRows[i].field.IsStored())
                EffectParameterTable::RecallField(*mRows[i].modulatable(owner), message, mRows[i].field,
                                                  mRows[i].name);
    }

  private:
    const EffectObjectParameterRow<Owner>* mRows;
    int mNumRows;
};

} // namespace Quorvane
