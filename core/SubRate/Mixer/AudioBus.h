#pragma once

#include <set>
#include <string>
#include <vector>

namespace Quorvane
{
// One of the instrument's physical audio inputs or outputs, known by its
// name and its aliases (kept upper-cased).
class AudioBus
{
  public:
    AudioBus(std::string name, std::string displayName);
    virtual ~AudioBus() = default;

    const std::string& GetName() const { return mName; }
    const std::string& GetDisplayName() const { return mDisplayName; }
    const std::set<std::string>& GetAliases() const { return mAliases; }

    void AddAlias(const std::string& text);
    // The name ignoring letter case, or an alias.
    bool IsNamed(const std::string& name) const;

    static std::string ToUpper(const std::string& text);

  private:
    std::string mName;
    std::string mDisplayName;
    std::set<std::string> mAliases;
};

class AudioOutput : public AudioBus
{
  public:
    using AudioBus::AudioBus;
};

class AudioInput : public AudioBus
{
  public:
    AudioInput(std::string name, std::string displayName, int numChannels);

    int GetNumChannels() const { return static_cast<int>(mChannelSuffixes.size()); }
    // "" outside the channels; with the bus name: the name, a space when the
    // suffix is not empty, then the suffix.
    std::string GetChannelName(int channel, bool withBusName) const;

  private:
    std::vector<std::string> mChannelSuffixes;
};
} // namespace Quorvane
