quorvane_benchmark(ParameterBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ParameterBench.cpp
  LIBS QuorvaneParameter)
quorvane_benchmark(ParameterDescriptorsBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ParameterDescriptorsBench.cpp
  LIBS QuorvaneParameterDescriptors)
