/*
 * Declares the MIDI-derived modulation sources, the curves that scale 7-bit values to Q14, and a
 * singleton that owns one instance of each source. Controller sources remember a controller number
 * and fall back to a default until it is received. The others differ just by a name and a function
 * pointer handed to a shared base class. ChannelValuesModulationSourceData supplies the channel
 * state such a source reads when there is no performance behind the query.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "MIDI/ChannelValues.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/FixedPoint.h"
#include "Util/Singleton.h"

namespace Quorvane
{

namespace ModulationCurves
{
// 7-bit MIDI values to Q14. The lower half of the unipolar curve steps by
// exactly 128, the upper half ends at exactly 1.0.
constexpr int UnipolarQ14(int v)
{
    // Keeps the low seven bits, so larger input wraps: 200 is read as 72.
    v &= 0x7F;
    // 64 gives 8192, exactly 0.5, and 65 gives 64 * 16384 / 126 = 8322. Subtracting 1 in the upper
    // half makes 127 give 126 * 16384 / 126 = 16384.
    return v <= 64 ? v * 128 : (v - 1) * 16384 / 126;
}
constexpr int BipolarQ14(int v)
{
    v &= 0x7F;
    // 64 is the centre and gives 0; 1 and 127 give -16384 and 16384. Without the special case, 0
    // would give -16644, below -1.0, so 0 and 1 share the lowest value.
    return v == 0 ? -16384 : (v - 64) * 16384 / 63;
}
// Note n as (n - 60) / 60, limited to +-1.0.
int NoteNumberQ14(int note);
int ExponentialVelocityQ14(int velocity);
} // namespace ModulationCurves

class ModulationSourceMidiCC : public ModulationSource
{
  public:
    ModulationSourceMidiCC(std::string name, int controller)
        : ModulationSource(std::move(name)), mController(static_cast<std::int8_t>(controller))
    {
    }
    int GetController() const { return mController; }
    bool HasValidValue(const ModulationSourceData* data) const override;

  private:
    // An int8 holds controller numbers up to 127.
    const std::int8_t mController;
};

class ModulationSourceMidiUnipolarCC : public ModulationSourceMidiCC
{
  public:
    explicit ModulationSourceMidiUnipolarCC(int controller);
    int GetValueQ14(const ModulationSourceData* data) const override;
};

class ModulationSourceMidiBipolarCC : public ModulationSourceMidiCC
{
  public:
    explicit ModulationSourceMidiBipolarCC(int controller);
    int GetValueQ14(const ModulationSourceData* data) const override;
};

// A channel source whose value is one function of the query data; always valid.
class ChannelValueModulationSource : public ModulationSource
{
  public:
    using ValueFunction = int (*)(const ModulationSourceData&);
    ChannelValueModulationSource(std::string name, ValueFunction function)
        : ModulationSource(std::move(name)), mFunction(function)
    {
    }
    // Null data gives 0 before the function is called, so the functions can take a reference and
    // need no check of their own.
    int GetValueQ14(const ModulationSourceData* data) const override
    {
        return data == nullptr ? 0 : mFunction(*data);
    }
    bool HasValidValue(const ModulationSourceData*) const override { return true; }

  private:
    ValueFunction mFunction;
};

// Declares a class with nothing but a default constructor, whose definition supplies the name and
// function. A new source also needs that definition, a member in ChannelModulationSources and a
// case in GetModulationSource; without the case its id gives null.
#define QUORVANE_CHANNEL_SOURCE(Class)                                                                       \
    class Class : public ChannelValueModulationSource                                                        \
    {                                                                                                        \
      public:                                                                                                \
        Class();                                                                                             \
    }
QUORVANE_CHANNEL_SOURCE(ModulationSourceMidiPitchBend);
QUORVANE_CHANNEL_SOURCE(ModulationSourceMidiAfterTouch);
QUORVANE_CHANNEL_SOURCE(ModulationSourceMidiPolyAfterTouch);
QUORVANE_CHANNEL_SOURCE(ModulationSourceGate);
QUORVANE_CHANNEL_SOURCE(ModulationSourceGatePlusDamper);
QUORVANE_CHANNEL_SOURCE(ModulationSourceNoteOnTrigger);
QUORVANE_CHANNEL_SOURCE(ModulationSourceNoteOnTriggerPlusDamper);
QUORVANE_CHANNEL_SOURCE(ModulationSourceNoteNumber);
QUORVANE_CHANNEL_SOURCE(ModulationSourceVelocity);
QUORVANE_CHANNEL_SOURCE(ModulationSourceReleaseVelocity);
#undef QUORVANE_CHANNEL_SOURCE

// Written out rather than declared by the macro because it also carries the static table.
class ModulationSourceExpVelocity : public ChannelValueModulationSource
{
  public:
    // Q14 by velocity 0..128; 128 repeats 127 so interpolation may read it.
    static const std::array<std::int16_t, 129> VelocityExpTableQ14;
    ModulationSourceExpVelocity();
};

// The per-channel sources, each existing once and reading the query's channel.
class ChannelModulationSources : public DeletedAtShutdown, public Singleton<ChannelModulationSources, true>
{
  public:
    class NoteCount : public ChannelValueModulationSource
    {
      public:
        NoteCount();
    };
    class VoiceCount : public ChannelValueModulationSource
    {
      public:
        VoiceCount();
    };

    // Ids 5..255 (null for the others).
    ModulationSource* GetModulationSource(ModulationSourceId id);

  private:
    // Lets the singleton template reach the private constructor, so other code cannot create a
    // second set of sources.
    friend class Singleton<ChannelModulationSources, true>;
    ChannelModulationSources();

    // Held by pointer because these classes have no default constructor: each needs its controller
    // number, which the constructor's loop supplies.
    std::array<std::unique_ptr<ModulationSourceMidiUnipolarCC>, 119> mUnipolar;
    std::array<std::unique_ptr<ModulationSourceMidiBipolarCC>, 119> mBipolar;
    ModulationSourceMidiPitchBend mPitchBend;
    ModulationSourceMidiAfterTouch mAfterTouch;
    ModulationSourceMidiPolyAfterTouch mPolyAfterTouch;
    ModulationSourceGate mGate;
    ModulationSourceGatePlusDamper mGatePlusDamper;
    ModulationSourceNoteOnTrigger mNoteOnTrigger;
    ModulationSourceNoteOnTriggerPlusDamper mNoteOnTriggerPlusDamper;
    ModulationSourceNoteNumber mNoteNumber;
    ModulationSourceVelocity mVelocity;
    ModulationSourceReleaseVelocity mReleaseVelocity;
    ModulationSourceExpVelocity mExpVelocity;
    NoteCount mNoteCount;
    VoiceCount mVoiceCount;
};

// The plain query data over one channel state.
class ChannelValuesModulationSourceData : public ModulationSourceData
{
  public:
    ChannelValuesModulationSourceData() = default;
    virtual ~ChannelValuesModulationSourceData() = default;

    const ChannelValuesBase& GetChannelValues() const override { return mChannelValues; }
    // Returns the stored state itself, so a change made through it shows in the next query without
    // further steps.
    ChannelValuesBase& GetMutableChannelValues() { return mChannelValues; }
    // The note, velocity and key-track queries here follow the channel's last note, not a
    // particular voice.
    int GetNoteNumber() const override { return mChannelValues.GetLastNote(); }
    int GetVelocity() const override { return mChannelValues.GetVelocity(); }
    int GetReleaseVelocity() const override { return mChannelValues.GetReleaseVelocity(); }
    int GetKeyTrackPitch() const override { return NoteToPitchQ16(mChannelValues.GetLastNote()); }
    // With no performance, EffectBPMMidi::GetMidiTempoBPM returns 0 for this data.
    Performance* GetPerformance() const override { return nullptr; }

  private:
    ChannelValuesBase mChannelValues;
};

} // namespace Quorvane
