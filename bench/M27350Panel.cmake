# The bend lever's copy on "External MIDI" against the group's own send of
# the same bytes.
quorvane_benchmark(ExternalMidiSenderBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ExternalMidiSenderBench.cpp
  LIBS QuorvaneM27350Panel)
