# A key record through the panel driver, the event manager's immediate list
# and the keyboard controller to its published note, beside publishing the
# same notes from a plain input of the same device group.
quorvane_benchmark(KeyboardPathBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/KeyboardPathBench.cpp
  LIBS QuorvaneM27350Controllers QuorvaneM27350 QuorvanePanelDriver QuorvaneFilter QuorvaneDriver
    QuorvaneExternalInput)
