quorvane_benchmark(EffectOwnLfoBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EffectOwnLfoBench.cpp
  LIBS QuorvaneEffectOwnLfo)
