kanora_add_test(app_startup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
target_compile_definitions(app_startup_test PRIVATE
  KANORA_PROGRAM="$<TARGET_FILE:kanora>"
  KANORA_TIMER_LIBRARY="$<TARGET_FILE:kanora_timerlib>")
add_dependencies(app_startup_test kanora kanora_timerlib)

# The search for KANORA.DLL in folders the tests arrange: a copy of a small program that
# creates the view as the program does, and a library planted under that name.
add_executable(app_timer_library_probe ${CMAKE_CURRENT_LIST_DIR}/TimerLibraryProbe.cpp)
target_link_libraries(app_timer_library_probe PRIVATE kanora_view kanora_test_doubles)
set_target_properties(app_timer_library_probe PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_library(app_planted_library MODULE ${CMAKE_CURRENT_LIST_DIR}/PlantedLibrary.cpp)
set_target_properties(app_planted_library PROPERTIES
  AUTOMOC OFF
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(app_startup_test app_timer_library_probe app_planted_library)
target_compile_definitions(app_startup_test PRIVATE
  TIMER_LIBRARY_PROBE="$<TARGET_FILE:app_timer_library_probe>"
  PLANTED_LIBRARY="$<TARGET_FILE:app_planted_library>")
