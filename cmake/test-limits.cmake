# Read by ctest (the top folder's TEST_INCLUDE_FILES) before any test is defined: with
# MORVANE_TIMEOUT_SCALE set to a whole number, every TIMEOUT a test is given is that many times its
# own. A limit only guards against a hang; test.sh sets the factor from what it sees (the machine's
# cores and load, scripts/time-factor.sh), so that a busy machine's slower tests stay far inside their
# limits. Any other value stops ctest before it runs a test, in the words scripts/time-factor.sh says
# it in (ctest prints the line under "CMake Error at ...test-limits.cmake" and exits with status 8).
set(_morvane_scale "$ENV{MORVANE_TIMEOUT_SCALE}")
if(NOT _morvane_scale STREQUAL "" AND NOT _morvane_scale MATCHES "^[1-9][0-9]?$")
  message(FATAL_ERROR "MORVANE_TIMEOUT_SCALE: a whole number from 1 to 99 (not '${_morvane_scale}')")
endif()
if(_morvane_scale AND NOT _morvane_scale STREQUAL "1")
  # Each argument is passed on as it came (a list value stays one argument); a TIMEOUT's value scaled.
  function(set_tests_properties)
    set(_call "_set_tests_properties(")
    set(_scale_next OFF)
    math(EXPR _last "${ARGC} - 1")
    foreach(_i RANGE ${_last})
      set(_arg "${ARGV${_i}}")
      if(_scale_next AND _arg MATCHES "^[0-9]+$")
        math(EXPR _arg "${_arg} * ${_morvane_scale}")
      endif()
      set(_scale_next OFF)
      if(_arg STREQUAL "TIMEOUT")
        set(_scale_next ON)
      endif()
      string(APPEND _call " [==[${_arg}]==]")
    endforeach()
    cmake_language(EVAL CODE "${_call})")
  endfunction()
endif()
