find_package(GTest REQUIRED)

# velora_add_test(<name> LABEL <area> SOURCES ... [LIBS ...] [EXTRA_LABELS ...] [ENV ...] [ARGS ...])
# One gtest executable per area; EXTRA_LABELS "x11" or "dbus" put it under xvfb-run or a session bus.
# An x11 program runs on the X display also when started by hand.
# A bus test brings a session bus of its own, so that it passes however ctest is run.
find_program(VELORA_DBUS_RUN_SESSION dbus-run-session)
function(velora_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;EXTRA_LABELS;ENV;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if("x11" IN_LIST T_EXTRA_LABELS)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/OnX11Display.cpp)
  endif()
  target_link_libraries(${name} PRIVATE velora_test_main ${T_LIBS})
  if("dbus" IN_LIST T_EXTRA_LABELS AND VELORA_DBUS_RUN_SESSION)
    add_test(NAME ${name} COMMAND ${VELORA_DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}> ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  endif()
  set(env ${T_ENV})
  if("x11" IN_LIST T_EXTRA_LABELS)
    list(APPEND env QT_QPA_PLATFORM=xcb)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL};${T_EXTRA_LABELS}" TIMEOUT 600
                       ENVIRONMENT "${env}")
endfunction()
