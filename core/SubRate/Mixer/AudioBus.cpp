/*
 * Keeps the names an audio bus answers to and turns an input's channel count into the suffixes
 * that label its channels. Matching folds both sides to upper case: aliases when they are added,
 * the main name at each comparison.
 */
#include "SubRate/Mixer/AudioBus.h"

#include <cctype>

namespace Quorvane
{
AudioBus::AudioBus(std::string name, std::string displayName)
    : mName(std::move(name)), mDisplayName(std::move(displayName))
{
}

std::string AudioBus::ToUpper(const std::string& text)
{
    std::string upper = text;
    // std::toupper is defined only for unsigned char values and EOF, so a negative char must be
    // cast first.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void AudioBus::AddAlias(const std::string& text)
{
    mAliases.insert(ToUpper(text));
}

bool AudioBus::IsNamed(const std::string& name) const
{
    const std::string upper = ToUpper(name);
    return ToUpper(mName) == upper || mAliases.count(upper) != 0;
}

AudioInput::AudioInput(std::string name, std::string displayName, int numChannels)
    : AudioBus(std::move(name), std::move(displayName))
{
    // One channel gets a single empty suffix, so the count is still 1; zero or less leaves no
    // channels.
    if (numChannels == 1)
        mChannelSuffixes.emplace_back();
    else if (numChannels == 2)
        mChannelSuffixes = {"L", "R"};
    else
        for (int i = 1; i <= numChannels; ++i)
            mChannelSuffixes.push_back(std::to_string(i));
}

std::string AudioInput::GetChannelName(int channel, bool withBusName) const
{
    if (channel < 0 || channel >= GetNumChannels())
        return std::string();
    const std::string& suffix = mChannelSuffixes[static_cast<size_t>(channel)];
    if (!withBusName)
        return suffix;
    return suffix.empty() ? GetName() : GetName() + " " + suffix;
}
} // namespace Quorvane
