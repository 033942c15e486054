#pragma once

#include <string>

#include "Object/ObjectAlias.h"
#include "Object/UndoManager.h"
#include "Parameter/ParameterBase.h"

namespace Quorvane
{

class Modulation;
class ModulationBase;
class ModulationContext;
class ModulationSourceSelector;

// Lists every route and source selector registered in one context, so that a
// client sees and edits all routing of a sound in one place. Changing a
// row's "Modulation Target" moves its route as one undoable action.
class ModulationMatrix : public ServerObject, public Object::Listener
{
  public:
    class Row : public ServerObject
    {
      public:
        class TargetSelector : public ObjectIdParameter
        {
          public:
            // Moves the route to another parameter, rescaling its intensity;
            // the old route is deleted between time slices.
            class TargetChangeAction : public UndoableAction
            {
              public:
                TargetChangeAction(TargetSelector* selector, Object* newTarget);

                bool Perform() override;
                bool Undo() override;
                static void DoDeleteModulation(const std::string& targetPath, int index);

                const std::string& GetOldTargetPath() const { return mOldTargetPath; }
                int GetOldRouteIndex() const { return mOldRouteIndex; }
                const std::string& GetNewTargetPath() const { return mNewTargetPath; }
                int GetNewRouteIndex() const { return mNewRouteIndex; }

              private:
                std::string mOldTargetPath;
                int mOldRouteIndex = -1;
                ParameterValue mSavedIntensity;
                std::string mNewTargetPath;
                int mNewRouteIndex = -1;
            };

            UndoableAction* CreateValueChangeAction(const ParameterValue& value) override;
            // A disabled selector (a built-in route's) refuses user changes.
            bool IsValueEditable() const override { return IsEnabled(); }
            Row* GetRow() const;
        };

        Row(const ParameterDescriptor* targetDescriptor, ObjectID target, bool enabled);
        ~Row() override;

        virtual Object* GetModulationObject() const { return nullptr; }
        TargetSelector& GetTargetSelector() { return mTargetSelector; }

      protected:
        TargetSelector mTargetSelector;
    };

    // A row for one route, built-in or user.
    class RowModulation : public Row, public Object::Listener
    {
      public:
        RowModulation(ModulationBase* route, const ParameterDescriptor* targetDescriptor, ObjectID target,
                      bool enabled);
        ~RowModulation() override;

        Object* GetModulationObject() const override;
        void ObjectDeleted(Object* object) override;

      protected:
        ModulationBase* mRoute;
        ObjectAlias mAlias;
    };

    // A row for a user route; it follows the route's sources to offer the
    // targets that can use both.
    class RowDynamic : public RowModulation
    {
      public:
        explicit RowDynamic(Modulation* route);
        ~RowDynamic() override;

        void ObjectDeleted(Object* object) override;
        void ObjectValueChanged(Object* object) override;

      private:
        Object* mSourceSelector;
        Object* mIntensitySourceSelector;
    };

    // A row for a source selector outside any route.
    class RowSource : public Row, public Object::Listener
    {
      public:
        RowSource(ModulationSourceSelector* selector, const ParameterDescriptor* targetDescriptor);
        ~RowSource() override;

        void ObjectDeleted(Object* object) override;

      private:
        ModulationSourceSelector* mSelector;
        ServerObject mModulation;
        ObjectAlias mSourceAlias;
    };

    explicit ModulationMatrix(const char* name = "Modulation Matrix");
    ~ModulationMatrix() override;

    void RegisterModulation(ModulationBase* route, ModulatableIntParameterBase* target,
                            ModulationContext* context);
    void RegisterModulation(Modulation* route);
    void RegisterSourceSelector(ModulationSourceSelector* selector, ModulationContext* context);
    void AddRow(Row* row);
    void DeleteRow(Row* row);
    void DeleteAllRows();

    Row* GetRow(int index) const { return dynamic_cast<Row*>(GetMutableChildObject(index)); }
};

} // namespace Quorvane
