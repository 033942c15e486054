#pragma once

#include "M27350EffectSection.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"

namespace Quorvane::M27350
{
// Delay and reverb: the aux track's "Enable" is the section switch, and
// "Depth" (tenths of a percent) sets the return level, "Section Volume",
// starting at a level of its own for each type.
class DelayReverbSectionBase : public EffectSectionBase
{
  public:
    // Levels in dB, indexed by effect type.
    DelayReverbSectionBase(const std::string& presetFolder, int trackIndex, const char* name,
                           const char* const* presetNames, int numPresets,
                           const ParameterDescriptor* effectTypeDescriptor, const float* startLevelsDb);
    ~DelayReverbSectionBase() override;

    int GetEffectDepthInitValue(int type) const;

  protected:
    void RecallDepth() override;
    void HandleDepthParameters() override;
    // Reverb: the spring has a volume law of its own.
    virtual void SelectSectionVolumeDescriptor() {}

  private:
    const float* mStartLevelsDb;
};

class DelaySection : public DelayReverbSectionBase
{
  public:
    static constexpr int kTrackIndex = 5;
    static constexpr int kNumTypes = 4;
    static const char* const kTypeNames[kNumTypes];

    explicit DelaySection(const std::string& presetFolder);
    ~DelaySection() override;
};

class ReverbSection : public DelayReverbSectionBase
{
  public:
    static constexpr int kTrackIndex = 6;
    static constexpr int kNumTypes = 5;
    static constexpr int kSpringType = 4;
    static const char* const kTypeNames[kNumTypes];

    // Minus infinity to +6.0 dB, with its own knob law.
    class SpringVolumeGainDbParameterDescriptor : public MinusInfinityGainDecibelParameterDescriptor
    {
      public:
        class SpringVolumeControlTaper : public PiecewiseLinearParameterControlTaper
        {
          public:
            SpringVolumeControlTaper(const ParameterDescriptor& descriptor, float max);
        };

        SpringVolumeGainDbParameterDescriptor();
        const ParameterControlTaper* GetControlTaper() const override { return &mSpringTaper; }

        static const SpringVolumeGainDbParameterDescriptor& Instance();

      private:
        SpringVolumeControlTaper mSpringTaper;
    };

    explicit ReverbSection(const std::string& presetFolder);
    ~ReverbSection() override;

  protected:
    void SelectSectionVolumeDescriptor() override;
};
} // namespace Quorvane::M27350
