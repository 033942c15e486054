# The JexBelvontaine organ's drawbars with changed and with unchanged footage
# input, and a tick with 61 key triggers, in one run.
quorvane_benchmark(JexBelvontaineOrganBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/JexBelvontaineOrganBench.cpp
  LIBS QuorvaneJexBelvontaine QuorvaneFilter QuorvaneDriver QuorvaneExternalInput QuorvaneHeapCallCounter)
