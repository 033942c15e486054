/*
 * Gives filter tests a ready patch, matrix and voice, plus a helper that sets a parameter as an
 * internal change.
 */
#pragma once

// A filter matrix over a test patch's voice modulators, both slots
// initialised, and one voice on note 60.

#include <gtest/gtest.h>

#include <memory>

#include "Bank/Program.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane::Testing
{
inline void SetFilterTestInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

struct FilterMatrixVoiceFixture : ::testing::Test
{
    FilterMatrixVoiceFixture()
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))),
          matrix("Filter Matrix", &patch->GetVoiceComponents())
    {
        matrix.GetFilter(0).Initialize();
        matrix.GetFilter(1).Initialize();
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 60, 100));
        voice.Init(state, false);
    }
    // Runs before the members are destroyed, so the voice state returns to the pool while the
    // patch it was acquired for still exists.
    ~FilterMatrixVoiceFixture() override { VoiceInitialStatePool::mInstance.Free(state); }

    Program program;
    TestVoiceComponentsModel model;
    // Declared after program and model, from which it is made, and before matrix, which is built
    // on its voice components.
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    FilterMatrix matrix;
    VoiceInitialState* state = nullptr;
    Voice voice;
};
} // namespace Quorvane::Testing
