# The per-voice components over 128 voices: the voice amp's total level and
# the modulated pitch, writing an empty slice per voice the baseline.
quorvane_benchmark(VoiceComponentsBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/VoiceComponentsBench.cpp
  LIBS QuorvaneVoiceAmp QuorvanePitchMod QuorvaneBank QuorvaneHeapCallCounter)
