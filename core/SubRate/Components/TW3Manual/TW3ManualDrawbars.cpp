/*
 * Keeps a manual's list of drawbar sets, saves and restores it, and gives the sub-rate code the
 * set that is selected. Tables indexed by footage tie each entry of mDrawbars to its name and its
 * protobuf field, so construction, storing and recalling walk the drawbars in one order.
 * TW3ManualDrawbars owns the group of sets plus an index into it, where -1 selects none, and
 * GetSelectedSet turns that index into a pointer or null. A separate lookup turns a position into
 * a signal level.
 */
#include "SubRate/Components/TW3Manual/TW3ManualDrawbars.h"

#include "SubRate/Components/TW3Manual/TW3Manual.h"

#include <algorithm>

namespace Quorvane
{
namespace TW3ManualDrawbarsImpl
{
using SetMessage = TavuProtocolMessage::TW3DrawbarSet;
using IntField = TavuProtocolMessage::IntParameter;

constexpr const char* kFootageNames[kTW3NumDrawbars] = {"16'", "5 1/3'", "8'",     "4'", "2 2/3'",
                                                        "2'",  "1 3/5'", "1 1/3'", "1'"};

// The stored fields in footage order. Plain function pointers: GCC's bounds
// sanitizer misreads the size of an array of pointers to member functions.
using MutableField = IntField* (*)(SetMessage&);
using Field = const IntField& (*)(const SetMessage&);
// Entry j must name the same footage as entry j of kFields and kFootageNames; reordering one table
// alone would load a stored drawbar into another.
constexpr MutableField kMutableFields[kTW3NumDrawbars] = {
    [](SetMessage& m) { return m.mutable_sixteen_foot(); },
    [](SetMessage& m) { return m.mutable_five_and_one_third_foot(); },
    [](SetMessage& m) { return m.mutable_eight_foot(); },
    [](SetMessage& m) { return m.mutable_four_foot(); },
    [](SetMessage& m) { return m.mutable_two_and_two_thirds_foot(); },
    [](SetMessage& m) { return m.mutable_two_foot(); },
    [](SetMessage& m) { return m.mutable_one_and_three_fifths_foot(); },
    [](SetMessage& m) { return m.mutable_one_and_one_third_foot(); },
    [](SetMessage& m) { return m.mutable_one_foot(); },
};
// Protobuf getters return a default message for an absent field, so Recall needs no presence
// checks.
constexpr Field kFields[kTW3NumDrawbars] = {
    [](const SetMessage& m) -> const IntField& { return m.sixteen_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.five_and_one_third_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.eight_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.four_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.two_and_two_thirds_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.two_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.one_and_three_fifths_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.one_and_one_third_foot(); },
    [](const SetMessage& m) -> const IntField& { return m.one_foot(); },
};

class DrawbarParameterDescriptor : public IntegerParameterDescriptor
{
  public:
    DrawbarParameterDescriptor() : IntegerParameterDescriptor("TW-3 Drawbar", 0, 8, true) {}
    static const SharedInstance<DrawbarParameterDescriptor> Instance;
};
QUORVANE_SHARED_INSTANCE(DrawbarParameterDescriptor, DrawbarParameterDescriptor, Instance);

// The steps are uneven: position 4 gives 5375 / 32767, about 0.16 of full level, not half.
constexpr int16_t kSignalLevels[9] = {0, 767, 1535, 3327, 5375, 9983, 16895, 23295, 32767};
} // namespace TW3ManualDrawbarsImpl

TW3DrawbarSet::TW3DrawbarSet(const char* name) : StorableServerObject(name)
{
    namespace Impl = TW3ManualDrawbarsImpl;
    // Registration order is child order: the name is child 0 and drawbar j is child j + 1.
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue("New Set"),
                      Enabled);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        RegisterParameter(mDrawbars[j], Impl::kFootageNames[j], &Impl::DrawbarParameterDescriptor::Instance,
                          ParameterValue(8), Enabled);
}

TW3DrawbarSet::~TW3DrawbarSet()
{
    // The children are members and die before the base class destructor runs, so they are detached
    // while still alive.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const IntegerParameterDescriptor& TW3DrawbarSet::GetDrawbarDescriptor()
{
    return TW3ManualDrawbarsImpl::DrawbarParameterDescriptor::Instance;
}

void TW3DrawbarSet::Store(TavuProtocolMessage::TW3DrawbarSet& message) const
{
    namespace Impl = TW3ManualDrawbarsImpl;
    // A mutable getter creates its submessage, so a drawbar at 0 is still present in the stored
    // message.
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        mDrawbars[j].StoreParameter(Impl::kMutableFields[j](message));
    message.set_name(mName.GetNativeValue());
}

void TW3DrawbarSet::Recall(const TavuProtocolMessage::TW3DrawbarSet& message)
{
    namespace Impl = TW3ManualDrawbarsImpl;
    // The name is stored as a plain string, not a parameter message. An absent one gives an empty
    // name, not "New Set".
    mName.SetValue(ParameterValue(message.name()), ChangeTypeInternal, false);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        mDrawbars[j].RecallParameter(Impl::kFields[j](message));
}

TW3ManualDrawbars::TW3ManualDrawbars(const char* name)
    : ServerObject(name), mSets("Drawbar Sets"), mSelect("Drawbar Set Select", &mSets)
{
    // The sets become child 0 and the selection child 1.
    AddChildObject(&mSets);
    mSelect.EnableModulation();
    RegisterParameter(mSelect);
}

TW3ManualDrawbars::~TW3ManualDrawbars()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void TW3ManualDrawbars::Initialize(const char* name, const TW3DrawbarRegistration* registrations, int count)
{
    SetName(name);
    for (int i = 0; i < count; ++i)
    {
        // Index -1 appends, so the new set is the last child. Any result but 1 means the group
        // took no set, and the remaining registrations are dropped.
        if (mSets.CreateChildObjectsAt(-1, 1, ChangeTypeInternal) != 1)
            break;
        TW3DrawbarSet* set = mSets.GetChild(mSets.GetNumChildObjects() - 1);
        const TW3DrawbarRegistration& registration = registrations[i];
        SetWithoutModulations(set->GetSetName(),
                              ParameterValue(registration.name != nullptr ? registration.name : ""));
        for (int j = 0; j < kTW3NumDrawbars; ++j)
            SetWithoutModulations(set->GetDrawbar(j), ParameterValue(registration.drawbars[j]));
    }
    // Selected after the loop, once set 0 exists; a count of 0 selects none.
    mSelect.SetValue(ParameterValue(count >= 1 ? 0 : -1), ChangeTypeInternal, false);
}

void TW3ManualDrawbars::Store(TavuProtocolMessage::TW3Osc_ManualDrawbars& message) const
{
    mSets.Store(message.mutable_drawbar_set());
    mSelect.StoreParameter(message.mutable_drawbar_set_select());
}

void TW3ManualDrawbars::Recall(const TavuProtocolMessage::TW3Osc_ManualDrawbars& message)
{
    // The sets come first: the selection follows its set when the list changes, so an index
    // restored earlier could be shifted by the rebuild.
    mSets.Recall(message.drawbar_set());
    mSelect.RecallParameter(message.drawbar_set_select());
    // Without sets (an absent message among them) nothing can be selected.
    if (mSets.GetNumChildObjects() == 0)
        SetWithoutModulations(mSelect, ParameterValue(-1));
}

const TW3DrawbarSet* TW3ManualDrawbars::GetSelectedSet(const ModulationSourceData* data) const
{
    // Modulation can push the index past the list, so it is checked here on each read: with three
    // sets, 3 gives null.
    const int index = mSelect.GetValueWithModulations(data);
    if (index < 0 || index >= mSets.GetNumChildObjectsUnlocked())
        return nullptr;
    return static_cast<const TW3DrawbarSet*>(mSets.GetChildObjectUnlocked(index));
}

int16_t TW3DrawbarUtil::GetDrawbarSignalLevel(int position)
{
    // Clamping keeps the index inside the nine entries: -3 reads entry 0 and 12 reads entry 8.
    return TW3ManualDrawbarsImpl::kSignalLevels[std::clamp(position, 0, 8)];
}
} // namespace Quorvane
