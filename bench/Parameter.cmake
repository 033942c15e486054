quorvane_benchmark(ParameterBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ParameterBench.cpp
  LIBS QuorvaneParameter)
