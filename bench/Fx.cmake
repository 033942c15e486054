quorvane_benchmark(FxBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FxBench.cpp
  LIBS QuorvaneFx QuorvaneBank QuorvaneHeapCallCounter)

# One sub-rate tick of the modulation effects, the bypass's tick the baseline.
quorvane_benchmark(EffectTickBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EffectTickBench.cpp
  LIBS QuorvaneFx QuorvaneBank QuorvaneEffectOwnLfo)

# One sub-rate tick of the delay effects, the bypass's tick the baseline.
quorvane_benchmark(DelayEffectTickBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DelayEffectTickBench.cpp
  LIBS QuorvaneFx QuorvaneBank QuorvaneEffectOwnLfo)

# One sub-rate tick of the rotary speaker, the organ vibrato/chorus and the
# vocoder, the bypass's tick the baseline.
quorvane_benchmark(OrganEffectTickBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OrganEffectTickBench.cpp
  LIBS QuorvaneFx QuorvaneBank QuorvaneEffectOwnLfo)
