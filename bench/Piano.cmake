# The acoustic piano: twelve ticks of 64 sounding voices against a memcpy of
# their voice areas, and a note-on's voice requests with string resonance
# and 20 held keys against string resonance off.
quorvane_benchmark(PianoVoicesBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PianoVoicesBench.cpp
  LIBS QuorvaneVLD1 QuorvanePitchMod QuorvaneBank QuorvaneFilter QuorvaneDriver QuorvaneExternalInput
    QuorvaneHeapCallCounter)
quorvane_benchmark(PianoRequestsBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PianoRequestsBench.cpp
  LIBS QuorvaneVLD1 QuorvanePitchMod QuorvaneBank QuorvaneFilter QuorvaneDriver QuorvaneExternalInput
    QuorvaneHeapCallCounter)
