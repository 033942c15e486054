# Trigger and tick of every voice filter model over 128 voices, the bypass
# model the baseline.
quorvane_benchmark(VoiceFiltersBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/VoiceFiltersBench.cpp
  LIBS QuorvaneFilter QuorvaneBank QuorvaneHeapCallCounter)
