# User journeys through the real main window, settings store, timer and MIDI layer;
# the MIDI port journeys start their own JACK server (dummy backend) and skip without one.
kanora_add_test(e2e_journeys_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JourneyTest.cpp
  LIBS kanora_app kanora_test_doubles PkgConfig::KANORA_JACK Qt6::Test)
# The JACK server and client helpers of the MIDI layer's own tests.
target_include_directories(e2e_journeys_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
# The program finds KANORA.DLL in its current folder; the journeys start it there.
target_compile_definitions(e2e_journeys_test PRIVATE
  KANORA_DLL_DIR="$<TARGET_FILE_DIR:kanora_timerlib>")
add_dependencies(e2e_journeys_test kanora_timerlib)
