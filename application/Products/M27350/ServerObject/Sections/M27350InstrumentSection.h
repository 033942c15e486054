#pragma once

namespace Quorvane::M27350
{
// The front-panel sections of the four instrument tracks. So far only the
// names, which the keyboard's lower-part switches share.
class InstrumentSection
{
  public:
    // Roles 0 to 3; the empty string for any other.
    static const char* GetSectionName(int role)
    {
        static constexpr const char* kNames[4] = {"Organ", "Electric Piano", "Acoustic Piano", "Key/Layer"};
        return role >= 0 && role < 4 ? kNames[role] : "";
    }
};
} // namespace Quorvane::M27350
