#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectParameterTable.h"

#include <stdexcept>

namespace Quorvane
{
// The base of an effect class whose parameters are a table. The class
// declares its parameters as members, names them in
// `static const EffectParameterTable kParameters` and calls
// RegisterParameters() at the end of its constructor; it overrides
// DoProcessSubRate only for words that are formulas (calling
// WriteParameterWords first), and Store/Recall only for parts that are not
// parameters (calling StoreParameters/RecallParameters).
//
// A new effect, as AutoReverse/EffectAutoReverse does it:
// - a folder of its own under Fx (its sources and tests/ join QuorvaneFx and
//   QuorvaneFxTests); the source's helpers in a named namespace, since the
//   library compiles its sources in batches;
// - its block as a struct with a static_assert on its size;
// - the constructor (configuration, algorithm), passing the base's wet/dry
//   kind, default and feature flags;
// - one row per parameter, in registration order: {EffectMember<&C::mX>,
//   name, descriptor, default, Stored(field numbers...), block offset,
//   conversion, enablement};
// - one line in EffectAlgorithmRegistration::kClasses; the type's row of
//   kRows gives the cost, block size and wet/dry law.
// The sweep of the framework tests then covers it.
// The last note a channel reports before it has played any: what an effect
// that follows the note assumes when it ticks without modulation data.
inline constexpr int kNoteOfSilentChannel = 60;

template <class Derived, class Message>
class ParameterTableEffect : public StorableServerObject<Message, EffectBase, false>
{
    using Storable = StorableServerObject<Message, EffectBase, false>;

  public:
    using Algorithm = EffectAlgorithm<Derived>;

    ParameterTableEffect(const EffectSlotConfiguration& configuration, const Algorithm& algorithm,
                         int wetDryParamType, int initialWetDry, unsigned featureFlags)
        : Storable(configuration, wetDryParamType, initialWetDry, featureFlags), mAlgorithm(algorithm)
    {
    }

    const EffectAlgorithmBase* GetEffectAlgorithm() const override { return &mAlgorithm; }
    const Algorithm& GetAlgorithm() const { return mAlgorithm; }

    // The type's law of the registration table.
    void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override
    {
        EffectBase::UpdateWetDryCoeffs(mAlgorithm.GetRow().law, data, block);
    }

    using EffectBase::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override
    {
        WriteParameterWords(data, block);
    }

    void Store(Message& message) const override { StoreParameters(message); }
    void Recall(const Message& message) override { RecallParameters(message); }

    bool StoreEffectMessage(google::protobuf::Message& message) const override
    {
        auto* own = dynamic_cast<Message*>(&message);
        if (own == nullptr)
            return false;
        this->Store(*own);
        return true;
    }
    bool RecallEffectMessage(const google::protobuf::Message& message) override
    {
        const auto* own = dynamic_cast<const Message*>(&message);
        if (own == nullptr)
            return false;
        this->Recall(*own);
        return true;
    }

  protected:
    // Throws std::logic_error when a row's word lies outside the type's block.
    void RegisterParameters() { RegisterParameterRows(0, Derived::kParameters.GetNumRows()); }
    // Rows first .. first + count - 1, for effects with other children
    // between their parameters; the whole table is checked each time.
    void RegisterParameterRows(int first, int count)
    {
        const unsigned size = mAlgorithm.GetEffectAlgorithmSpecificAudioRateParamsSize();
        if (Derived::kParameters.FindWordOutside(size) >= 0)
            throw std::logic_error("an effect parameter's word lies outside its block");
        Derived::kParameters.Register(*this, first, count);
    }
    // A class whose table converts each word from its parameter's value and
    // descriptor alone (with its routes) says so with
    // `static constexpr bool kWordsFollowValues = true`; its unrouted words are
    // then kept.
    void WriteParameterWords(const ModulationSourceData* data, EffectBaseAudioRateParams* block) const
    {
        if constexpr (requires { requires Derived::kWordsFollowValues; })
            Derived::kParameters.WriteWords(*this, data, block, mKeptWords);
        else
            Derived::kParameters.WriteWords(*this, data, block);
    }
    void StoreParameters(Message& message) const { Derived::kParameters.Store(*this, message); }
    void RecallParameters(const Message& message) { Derived::kParameters.Recall(*this, message); }

  public:
    const EffectParameterWords& GetKeptParameterWords() const { return mKeptWords; }

  private:
    const Algorithm& mAlgorithm;
    mutable EffectParameterWords mKeptWords;
};

} // namespace Quorvane
