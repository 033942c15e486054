#pragma once

// Linking this replaces the program's heap functions (malloc and kin, every
// form of operator new and delete) with ones that count the calls of the
// thread that asks for it, each call once. Sanitizer builds keep their own
// heap functions: there the count stays 0.
namespace Quorvane::Testing
{
void StartCountingHeapCalls();
// The calls of this thread since StartCountingHeapCalls.
long StopCountingHeapCalls();
// False in the sanitizer builds, where nothing is counted: a check that
// some call was made means nothing there.
bool HeapCallsAreCounted();
} // namespace Quorvane::Testing
