#pragma once

#include <memory>

namespace TavuProtocolMessage
{
class MixerSignalIdentifier;
}

namespace Quorvane
{
class IntParameter;
struct EffectSlotConfiguration;

// What an effect needs of the selector that chooses the mixer signal
// driving its side chain. The selector offers the signals of the sound
// model, which sits above the effects: the model installs how one is made
// (EffectInputSignalSelector), before any performance or rack exists.
class EffectSignalSource
{
  public:
    using Maker = std::unique_ptr<EffectSignalSource> (*)(const char* name,
                                                          const EffectSlotConfiguration& configuration);
    static void InstallMaker(Maker maker);
    // Throws std::logic_error while no maker is installed.
    static std::unique_ptr<EffectSignalSource> Make(const char* name,
                                                    const EffectSlotConfiguration& configuration);

    virtual ~EffectSignalSource() = default;

    // The selector as a child parameter of its effect.
    virtual IntParameter& GetSourceParameter() = 0;
    // The three-byte code the effect copies into its block every tick:
    // no heap, no lock.
    virtual int GetMixerSignalIdentifier() const = 0;
    virtual void Store(TavuProtocolMessage::MixerSignalIdentifier& message) const = 0;
    virtual void Recall(const TavuProtocolMessage::MixerSignalIdentifier& message) = 0;
};
} // namespace Quorvane
