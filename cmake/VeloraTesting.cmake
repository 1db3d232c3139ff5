find_package(GTest REQUIRED)

# velora_add_test(<name> LABEL <area> SOURCES ... [LIBS ...] [EXTRA_LABELS ...] [ENV ...] [ARGS ...])
# One gtest executable per area; EXTRA_LABELS "x11" or "dbus" put it under xvfb-run or a session bus.
function(velora_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;EXTRA_LABELS;ENV;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE velora_test_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  set(env ${T_ENV})
  if("x11" IN_LIST T_EXTRA_LABELS)
    list(APPEND env QT_QPA_PLATFORM=xcb)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL};${T_EXTRA_LABELS}" TIMEOUT 600
                       ENVIRONMENT "${env}")
endfunction()
