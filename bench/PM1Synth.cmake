# The PCM synthesizer's voice tick: two-layer voices against one-layer ones.
quorvane_benchmark(PM1SynthBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PM1SynthBench.cpp
  LIBS QuorvanePM1 QuorvaneBank QuorvaneExternalInput QuorvaneHeapCallCounter)
