# quorvane_m27350_test_programs(TARGETS <target>... [DEFINITIONS <definition>...] [INCLUDES <folder>...])
# The product's test executables (those this build configures) start the DSP
# stand-in and read stored records with sqlite3 and with protoc against the
# product's schemas; some take further definitions and include folders.
function(quorvane_m27350_test_programs)
  cmake_parse_arguments(ARG "" "" "TARGETS;DEFINITIONS;INCLUDES" ${ARGN})
  # Found here, so that the first folder to use it has it on a fresh configure.
  find_program(QUORVANE_SQLITE3_SHELL sqlite3 REQUIRED)
  foreach(target IN LISTS ARG_TARGETS)
    if(TARGET ${target})
      add_dependencies(${target} JexBelvontaineDsp)
      target_compile_definitions(${target} PRIVATE
        QUORVANE_DSP_PROGRAM="$<TARGET_FILE:JexBelvontaineDsp>"
        QUORVANE_SQLITE3_SHELL="${QUORVANE_SQLITE3_SHELL}"
        QUORVANE_PROTOC="$<TARGET_FILE:protobuf::protoc>"
        QUORVANE_SCHEMA_ROOTS="-I '${PROJECT_SOURCE_DIR}/core' -I '${PROJECT_SOURCE_DIR}/application/Products/M27350'"
        ${ARG_DEFINITIONS})
      if(ARG_INCLUDES)
        target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
      endif()
    endif()
  endforeach()
endfunction()
