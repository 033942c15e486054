/*
 * Turns drawbar positions and the number of tones on each busbar into the level records that the
 * audio rate uses, one for the lower manual and one for the upper. Each manual holds a group of
 * drawbar sets and a selection, and on every sub-rate pass the selected set writes the manual's
 * record. Footage and mixture levels go through a shared resistor ladder, so they depend on the
 * loads, while flute and reed come from a lookup table. Call Initialize before the first
 * ProcessSubRate, then keep passing the same state and block, because unchanged busbar levels are
 * left in the block from the pass before.
 */
#pragma once

#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganKey/JexBelvontaineBusbarToneCounter.h"
#include "SubRate/Components/JexBelvontaineDrawbars/JexBelvontaineDrawbars.pb.h"
#include "SubRate/Components/Modulator/NullableObjectIndex.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

class JexBelvontaineDrawbarParameterDescriptor : public BasicParameterDescriptor
{
  public:
    JexBelvontaineDrawbarParameterDescriptor();
    ~JexBelvontaineDrawbarParameterDescriptor() override;

    static const SharedInstance<JexBelvontaineDrawbarParameterDescriptor> Instance;
};

// Five Q15 busbar levels in busbar order.
struct JexBelvontaineFootageDrawbarLevels
{
    // Full level is 32767. A single tone on a drawbar at position 4 gives 14456, about 0.44.
    int16_t levels[JexBelvontaineBusbarToneCounter::kNumBusbars];
};

namespace JexBelvontaineDrawbarUtil
{
struct FootageDrawbarInput
{
    struct Pair
    {
        int32_t position; // 0 to 8
        int32_t load;     // tones sounding on the busbar
        // Memberwise equality is what lets a caller find out that neither a position nor a load
        // has changed and skip the ladder.
        bool operator==(const Pair&) const = default;
    };
    // Indexed by busbar, like the levels that are calculated from it. A busbar without a drawbar
    // stays at {0, 0} and gets level 0.
    Pair pairs[JexBelvontaineBusbarToneCounter::kNumBusbars];
    bool operator==(const FootageDrawbarInput&) const = default;
};

// The levels of the five busbars of one manual that share one resistor ladder.
void CalculateManualFootageDrawbarLevels(JexBelvontaineFootageDrawbarLevels& levels,
                                         const FootageDrawbarInput& input);

// [table][flute][reed]: flute level in the low half, reed level in the high
// half. Table 0 serves the manuals, table 1 the bass.
extern const uint32_t ItalianDrawbarLevels[2 * 9 * 9];
// The table must be 0 or 1, and flute and reed 0 to 8. In the layout above an entry lies at table
// * 81 + flute * 9 + reed, so (1, 8, 8) is entry 161, the last of 162. Take the flute from the low
// 16 bits and the reed by shifting right by 16.
uint32_t GetItalianDrawbarLevels(int table, int flute, int reed);
} // namespace JexBelvontaineDrawbarUtil

struct JexBelvontaineDrawbarsSubRateParams
{
    // A plain pointer: this struct neither creates nor frees the counter, which must outlive its
    // use here. Its counts for each manual are the loads on the ladder.
    JexBelvontaineBusbarToneCounter* busbarToneCounter;
};

struct JexBelvontaineDrawbarsAudioRateParams
{
    // Every member is two bytes wide, so there is no padding: five levels fill bytes 0 to 9, then
    // flute is at 10 and reed at 12.
    struct Manual
    {
        int16_t busbarLevels[JexBelvontaineBusbarToneCounter::kNumBusbars]; // Q15
        uint16_t flute;
        uint16_t reed;
    };
    Manual manuals[2]; // lower, upper
};
// The asserts stop the build when a member is added, widened or moved: 5 * 2 + 2 + 2 = 14 bytes
// for a manual, 28 for both. Code that relies on this layout has to change together with them.
static_assert(sizeof(JexBelvontaineDrawbarsAudioRateParams::Manual) == 14);
static_assert(offsetof(JexBelvontaineDrawbarsAudioRateParams::Manual, flute) == 10);
static_assert(offsetof(JexBelvontaineDrawbarsAudioRateParams::Manual, reed) == 12);
static_assert(sizeof(JexBelvontaineDrawbarsAudioRateParams) == 28);
static_assert(offsetof(JexBelvontaineDrawbarsAudioRateParams, manuals[1]) == 14);

// One named registration of a manual: footages, mixtures, flute and reed.
class JexBelvontaineDrawbarSetBase
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineDrawbarSet, ServerObject, false>
{
  public:
    using Counts = JexBelvontaineBusbarToneCounter::Manual;
    using FootageInput = JexBelvontaineDrawbarUtil::FootageDrawbarInput;

    explicit JexBelvontaineDrawbarSetBase(const char* name);
    ~JexBelvontaineDrawbarSetBase() override;

    // The shared drawbars are stored by this class and the mixtures through StoreMixtureDrawbars,
    // because the two manuals have different mixtures.
    void Store(TavuProtocolMessage::JexBelvontaineDrawbarSet& message) const override;
    void Recall(const TavuProtocolMessage::JexBelvontaineDrawbarSet& message) override;

    // By the product's drawbar numbering of this manual; null past it.
    virtual IntParameter* GetDrawbarParam(int index) = 0;
    // The default of null means that a set without additional drawbars has nothing to override.
    virtual IntParameter* GetAdditionalDrawbarParam(int /*index*/) { return nullptr; }
    // A base constructor can't reach this override, since virtual calls made there don't go to the
    // derived class. The mixtures must be registered between 4' and Flute to keep the child order.
    virtual void AddMixtureDrawbars() = 0;
    virtual void StoreMixtureDrawbars(TavuProtocolMessage::JexBelvontaineDrawbarSet& message) const = 0;
    virtual void RecallMixtureDrawbars(const TavuProtocolMessage::JexBelvontaineDrawbarSet& message) = 0;
    // Fills the busbar pairs that follow the three footages, each with a position and its load
    // from counts. The lower set has one such pair to fill and the upper set two.
    virtual void SetMixtureFootageDrawbarInput(const ModulationSourceData* data, FootageInput& input,
                                               const Counts& counts) const = 0;

    // Sub-rate thread: one manual's record; the ladder runs only when the
    // positions or loads differ from the last input.
    void SetAudioRateParams(const ModulationSourceData* data,
                            JexBelvontaineDrawbarsAudioRateParams::Manual* block, const Counts& counts,
                            FootageInput& lastInput) const;

    StringParameter& GetSetName() { return mName; }
    IntParameter& GetSixteenFoot() { return mSixteenFoot; }
    IntParameter& GetEightFoot() { return mEightFoot; }
    IntParameter& GetFourFoot() { return mFourFoot; }
    IntParameter& GetFlute() { return mFlute; }
    IntParameter& GetReed() { return mReed; }

    // A drawbar's position with its modulations, 0 to 8.
    static int32_t DrawbarValue(const IntParameter& drawbar, const ModulationSourceData* data);

  protected:
    void RegisterDrawbar(IntParameter& drawbar, const char* name);
    // After the mixtures, so that the children keep the panel's order.
    void AddVoicingDrawbars();

    // The name a user gives the set, for example "Third". It is separate from the object name,
    // which is the set's index in its group, such as "2".
    StringParameter mName;
    IntParameter mSixteenFoot;
    IntParameter mEightFoot;
    IntParameter mFourFoot;
    IntParameter mFlute;
    IntParameter mReed;
};

class JexBelvontaineLowerDrawbarSet : public JexBelvontaineDrawbarSetBase
{
  public:
    explicit JexBelvontaineLowerDrawbarSet(const char* name);
    ~JexBelvontaineLowerDrawbarSet() override;

    // Index 0 to 5 gives 16', 8', 4', IV, Flute and Reed. With one mixture fewer than the upper
    // manual, Flute is 4 here but 5 there.
    IntParameter* GetDrawbarParam(int index) override;
    void AddMixtureDrawbars() override;
    void StoreMixtureDrawbars(TavuProtocolMessage::JexBelvontaineDrawbarSet& message) const override;
    void RecallMixtureDrawbars(const TavuProtocolMessage::JexBelvontaineDrawbarSet& message) override;
    // Only four busbars are in use on this manual, so the fifth level of its record stays 0.
    void SetMixtureFootageDrawbarInput(const ModulationSourceData* data, FootageInput& input,
                                       const Counts& counts) const override;

    IntParameter& GetMixtureIV() { return mMixtureIV; }

  private:
    IntParameter mMixtureIV;
};

class JexBelvontaineUpperDrawbarSet : public JexBelvontaineDrawbarSetBase
{
  public:
    explicit JexBelvontaineUpperDrawbarSet(const char* name);
    ~JexBelvontaineUpperDrawbarSet() override;

    // Index 0 to 6 gives 16', 8', 4', II, III, Flute and Reed; -1 and 7 give null.
    IntParameter* GetDrawbarParam(int index) override;
    void AddMixtureDrawbars() override;
    void StoreMixtureDrawbars(TavuProtocolMessage::JexBelvontaineDrawbarSet& message) const override;
    void RecallMixtureDrawbars(const TavuProtocolMessage::JexBelvontaineDrawbarSet& message) override;
    // Two mixtures and three footages use all five busbars.
    void SetMixtureFootageDrawbarInput(const ModulationSourceData* data, FootageInput& input,
                                       const Counts& counts) const override;

    IntParameter& GetMixtureII() { return mMixtureII; }
    IntParameter& GetMixtureIII() { return mMixtureIII; }

  private:
    IntParameter mMixtureII;
    IntParameter mMixtureIII;
};

// A manual's drawbar sets and the selection of the one that sounds.
class JexBelvontaineManualDrawbarsBase : public ServerObject
{
  public:
    // Clients and stored files get no more sets than this (the children are
    // named by their index, and names stop being distinct from 3000 on).
    static constexpr int kMaxNumDrawbarSets = 3000;

    explicit JexBelvontaineManualDrawbarsBase(const char* name) : ServerObject(name) {}
    ~JexBelvontaineManualDrawbarsBase() override;

    // Null when the index is past the last set.
    virtual JexBelvontaineDrawbarSetBase* GetDrawbarSet(int index) = 0;
    // Null when the selection is -1 or the selected set no longer exists, so callers must check
    // the result.
    virtual const JexBelvontaineDrawbarSetBase*
    GetSelectedDrawbarSet(const ModulationSourceData* data) const = 0;

    void Initialize();
    // Not const, because it updates mFootageInput. Without a selected set it zeroes the record and
    // clears the stored input as well. If the old input were kept, selecting the same set again
    // would look like no change and the levels would stay at 0.
    void ProcessSubRate(const ModulationSourceData* data,
                        JexBelvontaineDrawbarsAudioRateParams::Manual* block,
                        const JexBelvontaineBusbarToneCounter::Manual& counts);

    const JexBelvontaineDrawbarUtil::FootageDrawbarInput& GetFootageInput() const { return mFootageInput; }

  private:
    // The input that the levels now in the block were made from. All zeros matches a silent block,
    // so the two must be reset together.
    JexBelvontaineDrawbarUtil::FootageDrawbarInput mFootageInput{};
};

// The set type is a template argument because each manual has its own mixtures. Code that doesn't
// care about them works through the base class.
template <class Set> class JexBelvontaineManualDrawbars : public JexBelvontaineManualDrawbarsBase
{
  public:
    using DrawbarSetGroup = DynamicSizeObjectGroup<Set, kMaxNumDrawbarSets>;

    explicit JexBelvontaineManualDrawbars(const char* name);
    ~JexBelvontaineManualDrawbars() override;

    JexBelvontaineDrawbarSetBase* GetDrawbarSet(int index) override;
    const JexBelvontaineDrawbarSetBase*
    GetSelectedDrawbarSet(const ModulationSourceData* data) const override;

    void Store(TavuProtocolMessage::JexBelvontaineDrawbars_ManualDrawbars& message) const;
    // Replaces the present sets. A message without sets leaves the group empty, and sets beyond
    // kMaxNumDrawbarSets are dropped.
    void Recall(const TavuProtocolMessage::JexBelvontaineDrawbars_ManualDrawbars& message);

    DrawbarSetGroup& GetDrawbarSets() { return mSets; }
    NullableObjectIndex& GetDrawbarSetSelect() { return mSelect; }

  private:
    DrawbarSetGroup mSets;
    // An index where -1 means no set. Deleting sets can leave it pointing at none, which silences
    // the manual in the same way.
    NullableObjectIndex mSelect;
};

// Keeps files that include this header from instantiating the members themselves. A further set
// type needs its own explicit instantiation where the members are defined.
extern template class JexBelvontaineManualDrawbars<JexBelvontaineLowerDrawbarSet>;
extern template class JexBelvontaineManualDrawbars<JexBelvontaineUpperDrawbarSet>;

// Both manuals' drawbars ("Lower", "Upper").
class JexBelvontaineDrawbars
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineDrawbars, ServerObject, false>
{
  public:
    explicit JexBelvontaineDrawbars(const char* name);
    ~JexBelvontaineDrawbars() override;

    void Store(TavuProtocolMessage::JexBelvontaineDrawbars& message) const override;
    void Recall(const TavuProtocolMessage::JexBelvontaineDrawbars& message) override;

    // Must run before the first ProcessSubRate, so that the block and the stored inputs of both
    // manuals start out in agreement.
    void Initialize(const ModulationSourceData* data, JexBelvontaineDrawbarsSubRateParams* state,
                    JexBelvontaineDrawbarsAudioRateParams* block);
    void ProcessSubRate(const ModulationSourceData* data, JexBelvontaineDrawbarsSubRateParams* state,
                        JexBelvontaineDrawbarsAudioRateParams* block);

    JexBelvontaineManualDrawbars<JexBelvontaineLowerDrawbarSet>& GetLower() { return mLower; }
    JexBelvontaineManualDrawbars<JexBelvontaineUpperDrawbarSet>& GetUpper() { return mUpper; }

  private:
    JexBelvontaineManualDrawbars<JexBelvontaineLowerDrawbarSet> mLower;
    JexBelvontaineManualDrawbars<JexBelvontaineUpperDrawbarSet> mUpper;
};
} // namespace Quorvane
