#pragma once

namespace Quorvane::Version
{
// Fixed when the program is built.
extern const char* const VersionText;      // major.minor.patch-commits-g<short hash>
extern const char* const ShortVersionText; // major.minor.patch
extern const char* const CommitHash;
extern const char* const ShortCommitHash;
extern const char* const BuilderUserName;
extern const char* const BuilderHostName;
} // namespace Quorvane::Version
