#pragma once

#include <cstdint>
#include <string>

#include "Parameter/ModulationValue.h"

namespace Quorvane
{

class ChannelValuesBase;
class ModulationSourceSelector;
class Object;
class Performance;
class Voice;
class SoundingTrackData;
class VoiceModifiers;
struct VoiceModulatorSubRateParams;

// Internal source ids: 0..255 and 273 name sources shared by the whole
// program; the contexts give the others their meaning.
using ModulationSourceId = int;

namespace ModulationSourceIds
{
constexpr int Off = 0;
constexpr int Tempo = 1;
constexpr int PerformanceNoteCount = 2;
constexpr int PerformanceVoiceCount = 3;
constexpr int None = 4;
constexpr int FirstUnipolarCC = 5;  // controller 1
constexpr int LastUnipolarCC = 123; // controller 119
constexpr int FirstBipolarCC = 124; // controller 1
constexpr int LastBipolarCC = 242;  // controller 119
constexpr int PitchBend = 243;
constexpr int AfterTouch = 244;
constexpr int PolyAfterTouch = 245;
constexpr int Gate = 246;
constexpr int GatePlusDamper = 247;
constexpr int NoteOnTrigger = 248;
constexpr int NoteOnTriggerPlusDamper = 249;
constexpr int ChannelNoteCount = 250;
constexpr int ChannelVoiceCount = 251;
constexpr int NoteNumber = 252;
constexpr int Velocity = 253;
constexpr int VelocityExp = 254;
constexpr int ReleaseVelocity = 255;
constexpr int FirstProgramMacro = 256;
constexpr int LastProgramMacro = 272;
constexpr int PolyLegato = 273;
constexpr int PatchVoiceCount = 274;
constexpr int FirstPerformanceModulator = 275;
constexpr int FirstProgramModulator = 307;
constexpr int FirstPatchCommonModulator = 339;
constexpr int FirstPatchVoiceModulator = 371;
constexpr int FirstVoiceModel = 403;
constexpr int kNumModulatorsPerBlock = 32;
} // namespace ModulationSourceIds

enum ModulationSourceCategory : int
{
    ModulationSourceCategoryOff = 0,
    ModulationSourceCategoryEnvelope = 1,
    ModulationSourceCategoryLFO = 2,
    ModulationSourceCategoryKeyTrack = 3,
    ModulationSourceCategoryOther = 4,
};
constexpr int kNumModulationSourceCategories = 5;
extern const char* const ModulationSourceCategoryNames[kNumModulationSourceCategories];

// The leading bytes of a voice's sub-rate block, the part the shared sources
// read; the voice framework lays out the rest behind them.
struct VoiceSubRateParams
{
    std::uint8_t noteNumber;
    std::uint8_t velocity;
    std::uint8_t releaseVelocity;
    std::uint8_t polyLegato;
    std::int32_t keyTrackPitch; // Q16 semitones relative to note 69
};

// The context of one modulated-value query: the voice, channel, track or
// performance being processed.
class ModulationSourceData
{
  public:
    virtual VoiceSubRateParams* GetMutableVoiceSubRateParams() const { return nullptr; }
    virtual const ChannelValuesBase& GetChannelValues() const = 0;
    virtual int GetChannelVoiceCount() const { return 0; }
    virtual int GetPatchVoiceCount() const { return 0; }
    virtual int GetChannelIndex() const { return 0; }
    virtual int GetNoteNumber() const = 0;
    virtual int GetVelocity() const = 0;
    virtual int GetReleaseVelocity() const = 0;
    virtual int GetKeyTrackPitch() const = 0;
    virtual Performance* GetPerformance() const = 0;
    virtual VoiceModifiers* GetVoiceModifiers() const { return nullptr; }
    virtual Voice* GetVoice() const { return nullptr; }
    virtual SoundingTrackData* GetSoundingTrackData() const { return nullptr; }
    // A voice's records of its patch's voice modulator slots; null for data
    // that is not a voice.
    virtual VoiceModulatorSubRateParams* GetVoiceModulatorSubRateParams() const { return nullptr; }

  protected:
    // Never deleted through this interface.
    ~ModulationSourceData() = default;
};

// A source of Q14 control values.
class ModulationSource
{
  public:
    explicit ModulationSource(std::string name) : mName(std::move(name)) {}
    virtual ~ModulationSource() = default;
    ModulationSource(const ModulationSource&) = delete;
    ModulationSource& operator=(const ModulationSource&) = delete;

    virtual int GetValueQ14(const ModulationSourceData* data) const = 0;
    virtual bool HasValidValue(const ModulationSourceData* data) const = 0;
    virtual ModulationValue<short> GetModulationValueQ14(const ModulationSourceData* data) const
    {
        return {static_cast<short>(GetValueQ14(data)), 0};
    }
    virtual bool IsVoiceSource() const { return false; }
    virtual std::string GetModulatorName() const { return mName; }
    virtual ModulationSourceCategory GetModulationSourceCategory() const
    {
        return ModulationSourceCategoryOther;
    }
    virtual Object* GetObject() const { return nullptr; }
    virtual void IncrementModulatorReferenceCount(ModulationSourceSelector* /*selector*/) {}
    virtual void DecrementModulatorReferenceCount(ModulationSourceSelector* /*selector*/) {}
    virtual void IncrementUsedAsBuiltInModulation() {}
    virtual void DecrementUsedAsBuiltInModulation() {}

    const std::string& GetName() const { return mName; }

  private:
    const std::string mName;
};

} // namespace Quorvane
