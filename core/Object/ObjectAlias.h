#pragma once

#include "Parameter/ObjectIdParameterDescriptor.h"
#include "Parameter/ParameterBase.h"

namespace Quorvane
{

// A parameter that refers to another object by its identifier and stands in
// for it while that object lives: the tree shows the target's children under
// the alias's name. Any value that names no live object resolves to none.
class ObjectAlias : public ObjectIdParameter
{
  public:
    explicit ObjectAlias(const char* name = "", Object* target = nullptr);

    void InitializeAlias(const char* name, Object* target);

    boost::intrusive_ptr<Object> ResolveAlias() override;
    // The identifier the alias names, live or not; looks nothing up, so a
    // describer that holds the registry checks it there itself.
    ObjectID GetTargetID() const { return ObjectID(GetNativeValue()); }

    int GetNumChildObjects() const override;
    Object* GetMutableChildObject(int index) const override;
    Poco::UUID GetDatabaseUuid() const override;
    std::int64_t GetDatabaseRowId() const override;
    Poco::UUID GetCopiedFromDatabaseUuid() const override;
    std::int64_t GetCopiedFromDatabaseRowId() const override;

  private:
    boost::intrusive_ptr<Object> Target() const;
};

} // namespace Quorvane
