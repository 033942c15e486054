quorvane_benchmark(ModulatorBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ModulatorBench.cpp
  LIBS QuorvaneModulator QuorvaneModulation)
quorvane_benchmark(ModulatorListBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ModulatorListBench.cpp
  LIBS QuorvaneModulator QuorvaneModulation QuorvaneEngine)
quorvane_benchmark(EnvelopeBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EnvelopeBench.cpp
  LIBS QuorvaneModulator QuorvaneModulation QuorvaneEngine)
quorvane_benchmark(ModulationProcessorBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ModulationProcessorBench.cpp
  LIBS QuorvaneModulator QuorvaneModulation QuorvaneEngine)
