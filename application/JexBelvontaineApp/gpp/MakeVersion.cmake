# Runs at every build: writes the version source, touching it only when a
# value changed, so an unchanged tree relinks nothing.
# In: SOURCE_DIR, TEMPLATE, OUTPUT, SHORT_VERSION_TEXT.
find_package(Git QUIET)
set(COMMIT_HASH "unknown")
set(SHORT_COMMIT_HASH "unknown")
set(COMMITS "0")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    set(COMMIT_HASH ${hash})
    string(SUBSTRING ${hash} 0 7 SHORT_COMMIT_HASH)
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    set(COMMITS ${count})
  endif()
endif()
set(VERSION_TEXT "${SHORT_VERSION_TEXT}-${COMMITS}-g${SHORT_COMMIT_HASH}")
if(DEFINED ENV{USER})
  set(BUILDER_USER "$ENV{USER}")
else()
  execute_process(COMMAND id -un OUTPUT_VARIABLE BUILDER_USER OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
cmake_host_system_information(RESULT BUILDER_HOST QUERY HOSTNAME)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
