# One polling pass of the panel driver beside a plain read and write of the
# same bytes, and the velocity chain beside one table look-up.
quorvane_benchmark(PanelDriverBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PanelDriverBench.cpp
  LIBS QuorvanePanelDriver)
