# One polling pass of the panel driver beside a plain read and write of the
# same bytes (with the pass's heap calls, which are none), and the velocity
# chain beside one table look-up; the driver thread's share of one panel
# event in the event manager beside copying the event into a deque; a value
# change reaching 100 LEDs that stay as they are beside reading it 100 times;
# a control change through "MIDI -> Panel" beside handing the manager the
# same switch event directly.
quorvane_benchmark(PanelDriverBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PanelDriverBench.cpp
  LIBS QuorvanePanelDriver QuorvaneHeapCallCounter)
