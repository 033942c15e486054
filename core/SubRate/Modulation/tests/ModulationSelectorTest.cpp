/*
 * Checks how modulation sources and targets are offered, stored and picked inside nested contexts.
 * The fixture links a performance, a patch and a voice both as an object tree and as a fallback
 * chain, with one LFO on the performance and one envelope on the patch. The tests read the
 * descriptors a context hands out, whose texts and validity depend on what that context can reach.
 * Selectors and restore records then work on top of these descriptors, so a selector has to be
 * attached to the tree before its id can resolve to a source.
 */
#include <gtest/gtest.h>

#include "ModulationTestSupport.h"
#include "SubRate/Modulation/SharedModulationSources.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// The contexts are linked twice: the second constructor argument is the fallback searched for
// outer sources, while AddChildObject builds the tree that full paths are taken from. Keep both in
// the same nesting when adding a level.
class SelectorTest : public ::testing::Test
{
  protected:
    SelectorTest()
        : performance("Performance", nullptr, "Modulation Source Performance",
                      "Modulation Target Performance"),
          patch("Patch", &performance, "Modulation Source Patch", "Modulation Target Patch"),
          voice("Voice", &patch, "Modulation Source Program Patch Voice",
                "Modulation Target Program Patch Voice")
    {
        tree.root.AddChildObject(&performance);
        performance.AddChildObject(&patch);
        patch.AddChildObject(&voice);
        // Id 275 sits on the performance and is reachable from the patch through the fallback; id
        // 339 sits on the patch and stays invisible to the performance. The pair lets the tests
        // check both directions of the lookup.
        lfo = &performance.AddSource(275, "Perf LFO", 1000, ModulationSourceCategoryLFO);
        envelope = &patch.AddSource(339, "Patch EG", 2000, ModulationSourceCategoryEnvelope);
    }
    ~SelectorTest() override
    {
        // The contexts are fixture members, so they are taken out of the tree here, innermost
        // first, before their own destructors run.
        patch.RemoveChildObject(patch.GetIndexOfChildObject(&voice), 1, false);
        performance.RemoveChildObject(performance.GetIndexOfChildObject(&patch), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&performance), 1, false);
    }

    // Declaration order matters: each context takes the address of the one before it as fallback,
    // and reverse destruction ends the inner ones first.
    Tree tree;
    ContextOwner performance;
    ContextOwner patch;
    ContextOwner voice;
    FixedSource* lfo;
    FixedSource* envelope;
};

TEST_F(SelectorTest, SourceDescriptorTextsGroupsAndValidity)
{
    const ModulationSourceParameterDescriptor& d = patch.GetSourceDescriptor();
    EXPECT_STREQ(d.GetName(), "Modulation Source Patch");
    EXPECT_EQ(d.GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_EQ(d.GetMaxValue(), 434);
    EXPECT_EQ(d.GetMaxTextLength(), 32);
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(0)), "Off");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(4)), "Unused");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(275)), "Perf LFO");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(1.5f)), "Off") << "a non-integer counts as 0";
    // Having a text does not make an id selectable: 4 reads "Unused" yet is refused, and 307 is
    // refused because no context in the chain owns a source with it.
    EXPECT_FALSE(d.IsValidValue(ParameterValue(4)));
    EXPECT_FALSE(d.IsValidValue(ParameterValue(307)));
    EXPECT_TRUE(d.IsValidValue(ParameterValue(339)));
    EXPECT_FALSE(performance.GetSourceDescriptor().IsValidValue(ParameterValue(339)))
        << "the patch's own source";

    struct Group
    {
        int id;
        int group;
    };
    // Neighbouring ids pin the group borders, such as 139 in group 0 against 140 in group 4, and
    // 85 in group 0 against 86 in group 3. Id 500 lies above the maximum of 434 and falls back to
    // group 0.
    const Group groups[] = {{139, 0}, {140, 4}, {30, 3},  {5, 0},   {85, 0},  {86, 3},
                            {124, 4}, {256, 1}, {272, 1}, {1, 2},   {274, 2}, {273, 2},
                            {250, 2}, {243, 0}, {0, 0},   {275, 0}, {500, 0}};
    for (const Group& g : groups)
        EXPECT_EQ(d.GetValueGroupForParameterValue(ParameterValue(g.id)), g.group) << g.id;
    EXPECT_EQ(d.GetNumValueGroups(), 5);
    EXPECT_EQ(d.GetValueGroupName(1), "Macro Modifiers");
    EXPECT_EQ(d.GetValueGroupName(4), "CC +/-");

    // Storage uses its own numbering. Id 262 has no stored form and is written as 0, and the
    // stored number 650 belongs to no block and is read as 0.
    EXPECT_EQ(d.ConvertValueToStorage(ParameterValue(262)), ParameterValue(0));
    EXPECT_EQ(d.ConvertValueToStorage(ParameterValue(371)), ParameterValue(20000));
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(506)), ParameterValue(263));
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(30000)), ParameterValue(339));
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(20000)), ParameterValue(371));
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(650)), ParameterValue(0));
    // The number 265 would be read as id 1, so a result of 0 shows that the text is not parsed as
    // a number.
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue("265")), ParameterValue(0));
}

TEST_F(SelectorTest, FilteredDescriptorsKeepToTheirCategory)
{
    const FilteredModulationSourceParameterDescriptor& lfos =
        *patch.GetFilteredSourceDescriptor(ModulationSourceCategoryLFO);
    EXPECT_STREQ(lfos.GetName(), "Modulation Source Patch LFO");
    // The name is the context's own descriptor name followed by the category name, and category 0
    // has a list too.
    EXPECT_STREQ(performance.GetFilteredSourceDescriptor(0)->GetName(), "Modulation Source Performance Off");
    EXPECT_EQ(patch.GetFilteredSourceDescriptor(5), nullptr);
    // Off passes the filter although it is no LFO; otherwise a filtered selector could not be
    // cleared.
    EXPECT_TRUE(lfos.IsValidValue(ParameterValue(0)));
    EXPECT_TRUE(lfos.IsValidValue(ParameterValue(275)));
    EXPECT_FALSE(lfos.IsValidValue(ParameterValue(339))) << "an envelope";
    EXPECT_FALSE(lfos.IsValidValue(ParameterValue(5))) << "a controller";
    // A float counts as 0 even when it is whole, so 2.0f is accepted as off and not looked up as
    // id 2.
    EXPECT_TRUE(lfos.IsValidValue(ParameterValue(2.0f)));
    EXPECT_TRUE(patch.GetFilteredSourceDescriptor(ModulationSourceCategoryEnvelope)
                    ->IsValidValue(ParameterValue(339)));
}

// Counts change notifications of one descriptor.
class DescriptorChanges : public ParameterDescriptor::Listener
{
  public:
    // The descriptor argument is ignored, so a separate instance is needed for each descriptor
    // being watched.
    void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++count; }
    int count = 0;
};

TEST_F(SelectorTest, OuterSourceChangesReachInnerListsAndFollowRelinks)
{
    DescriptorChanges inner;
    DescriptorChanges innermostLfo;
    patch.GetSourceDescriptor().AddDescriptorListener(&inner);
    voice.GetFilteredSourceDescriptor(ModulationSourceCategoryLFO)->AddDescriptorListener(&innermostLfo);
    // The refresh starts two levels above the voice: the patch hears it from the performance and
    // passes it on to the voice's filtered list.
    performance.RefreshModulationSourceDescriptors();
    EXPECT_EQ(inner.count, 1);
    EXPECT_EQ(innermostLfo.count, 1) << "passed on through the patch";

    ContextOwner other("Other", nullptr, "Modulation Source Performance", "Modulation Target Performance");
    patch.SetFallbackContext(&other);
    performance.RefreshModulationSourceDescriptors();
    // The count is still 1 after both the relink and the refresh, so changing the fallback does
    // not notify by itself either.
    EXPECT_EQ(inner.count, 1) << "no longer listening to the old fallback";
    other.RefreshModulationSourceDescriptors();
    EXPECT_EQ(inner.count, 2);
    // The patch outlives this test's locals, so it is linked back before the local context is
    // destroyed, and both listeners are removed for the same reason.
    patch.SetFallbackContext(&performance);
    patch.GetSourceDescriptor().RemoveDescriptorListener(&inner);
    voice.GetFilteredSourceDescriptor(ModulationSourceCategoryLFO)->RemoveDescriptorListener(&innermostLfo);
}

TEST_F(SelectorTest, SelectorFollowsItsValueAndCountsReferences)
{
    ModulationSourceSelector selector("LFO Source", &patch, ModulationSourceCategoryLFO);
    patch.AddChildObject(&selector);
    EXPECT_EQ(selector.GetCurrentSource(), ModulationSourceOff::GetInstance());
    // The pointers are compared: the selector uses the patch's own filtered descriptor, not a
    // copy.
    EXPECT_EQ(selector.GetParameterDescriptor(),
              patch.GetFilteredSourceDescriptor(ModulationSourceCategoryLFO));

    selector.SetValue(ParameterValue(275), Object::ChangeTypeInternal, false);
    EXPECT_EQ(selector.GetCurrentSource(), lfo);
    EXPECT_EQ(lfo->references, 1);
    // A refused value leaves the selector as it was, so it stays at 275 and the LFO keeps its
    // reference until 0 is set.
    selector.SetValue(ParameterValue(339), Object::ChangeTypeInternal, false);
    EXPECT_EQ(selector.GetInt(), 275) << "an envelope is refused by the LFO list";
    selector.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_EQ(selector.GetCurrentSource(), ModulationSourceOff::GetInstance());
    EXPECT_EQ(lfo->references, 0);

    // Selecting the LFO again gives the selector a reference to release once its context is gone.
    selector.SetValue(ParameterValue(275), Object::ChangeTypeInternal, false);
    EXPECT_EQ(lfo->references, 1);
    patch.RemoveChildObject(patch.GetIndexOfChildObject(&selector), 1, false);
    // Without a context the id finds nothing: the off source.
    selector.UpdateSource();
    EXPECT_EQ(selector.GetCurrentSource(), ModulationSourceOff::GetInstance());
    EXPECT_EQ(lfo->references, 0);
}

TEST_F(SelectorTest, RecordRestoresTheSelectorsStillFound)
{
    // Category -1 means no filter, which is why these selectors take the envelope id 339 that an
    // LFO selector refuses.
    ModulationSourceSelector a("A", &patch, -1);
    ModulationSourceSelector b("B", &patch, -1);
    patch.AddChildObject(&a);
    patch.AddChildObject(&b);
    ModulationSourceSelectorRecord record;
    record.value = 339;
    // The missing path stands between two good ones, so stopping at the first failure would leave
    // the second selector unset. The result is false as soon as one path is not found.
    record.paths = {a.GetFullPath(), "|Performance|Patch|Gone", b.GetFullPath()};
    EXPECT_FALSE(record.Restore());
    EXPECT_EQ(a.GetInt(), 339);
    EXPECT_EQ(b.GetInt(), 339) << "paths after a missing one are restored too";
    EXPECT_EQ(b.GetCurrentSource(), envelope);
    record.paths = {a.GetFullPath()};
    EXPECT_TRUE(record.Restore());
    EXPECT_TRUE(ModulationSourceSelectorRecord{}.Restore()) << "an empty list";
    patch.RemoveChildObject(patch.GetIndexOfChildObject(&b), 1, false);
    patch.RemoveChildObject(patch.GetIndexOfChildObject(&a), 1, false);
}

TEST_F(SelectorTest, TargetDescriptorAdmitsParametersOfNestedContextsOnly)
{
    // The last argument decides whether a parameter may be a target: "Patch Level" and "Fixed"
    // both belong to the patch, yet just the first is admitted.
    IntegerParameterDescriptor modulatable("Level", 0, 127, true);
    IntegerParameterDescriptor fixed("Fixed", 0, 127, false);
    IntParameter& voiceLevel = voice.AddParameter("Voice Level", &modulatable, 0);
    IntParameter& patchLevel = patch.AddParameter("Patch Level", &modulatable, 0);
    IntParameter& performanceLevel = performance.AddParameter("Perf Level", &modulatable, 0);
    IntParameter& unmodulatable = patch.AddParameter("Fixed", &fixed, 0);
    const ModulationTargetParameterDescriptor& patchTargets = patch.GetTargetDescriptor();
    // Identifiers travel as long long; the plain int 7 further down is refused for its type.
    auto id = [](const Object& o)
    { return ParameterValue(static_cast<long long>(o.GetObjectID().GetValue())); };

    EXPECT_TRUE(patchTargets.IsValidValue(id(voiceLevel))) << "a patch-voice parameter from the patch";
    EXPECT_TRUE(patchTargets.IsValidValue(id(patchLevel)));
    EXPECT_FALSE(patchTargets.IsValidValue(id(performanceLevel))) << "an outer context";
    EXPECT_FALSE(patchTargets.IsValidValue(id(unmodulatable)));
    EXPECT_FALSE(patchTargets.IsValidValue(ParameterValue(0LL)));
    EXPECT_FALSE(patchTargets.IsValidValue(ParameterValue(12345678LL))) << "no live object";
    EXPECT_FALSE(patchTargets.IsValidValue(ParameterValue(7))) << "not an identifier";

    EXPECT_EQ(patchTargets.GetParameterType(), ParameterDescriptor::TypeObjectSelector);
    // Text does not lead back to an object: even the name of an existing parameter converts to 0,
    // no target.
    EXPECT_EQ(patchTargets.ConvertTextToValue("Patch Level"), ParameterValue(0LL));
    EXPECT_EQ(patchTargets.ConvertValueToText(id(patchLevel)), "Patch Level");
    EXPECT_EQ(patchTargets.ConvertValueToText(ParameterValue(12345678LL)), "");
    EXPECT_EQ(patchTargets.GetAssociatedRootObject(), &patch);
    EXPECT_TRUE(patchTargets.IsAssociatedLeafObject(&voiceLevel));
    EXPECT_FALSE(patchTargets.IsAssociatedLeafObject(&unmodulatable));
}

} // namespace
} // namespace Quorvane
