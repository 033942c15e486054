quorvane_benchmark(ModulationBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ModulationBench.cpp
  LIBS QuorvaneModulation)
