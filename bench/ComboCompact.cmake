# The ZR-1 combo organ patch: a 61-key chord's triggers with their tone-mixer
# rewrites and one processing step, against the key's triggers alone.
quorvane_benchmark(ComboCompactPatchBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ComboCompactPatchBench.cpp
  LIBS QuorvaneComboCompact QuorvaneBank QuorvaneFilter QuorvaneDriver QuorvaneExternalInput QuorvaneHeapCallCounter)
