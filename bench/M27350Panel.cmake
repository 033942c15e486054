# The bend lever's copy on "External MIDI" against the group's own send of
# the same bytes.
quorvane_benchmark(ExternalMidiSenderBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ExternalMidiSenderBench.cpp
  LIBS QuorvaneM27350Panel)
# One touch-bar LED group redrawn after a value change (only changed units
# sent) beside queuing its eight records unconditionally.
quorvane_benchmark(M27350PanelLEDBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/M27350PanelLEDBench.cpp
  LIBS QuorvaneM27350Panel)
# The playing mode's keyboard handler on a key without a gesture beside an
# empty keyboard handler's dispatch.
quorvane_benchmark(M27350KeyboardHandlerBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/M27350KeyboardHandlerBench.cpp
  LIBS QuorvaneM27350Panel)
# A touch bar's event (shaping, write, echo de-duplication) beside the
# framework's default analog edit of the same parameter.
quorvane_benchmark(M27350TouchBarBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/M27350TouchBarBench.cpp
  LIBS QuorvaneM27350Panel)
