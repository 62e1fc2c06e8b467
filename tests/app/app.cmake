# The application shell: the real main frame and view on doubles.
kanora_add_test(app_shell_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppShellTest.cpp
  LIBS kanora_app kanora_test_doubles Qt6::Test)
# Nothing beside the test program holds KANORA.DLL, so the program finds it in the
# current folder: the tests start from the folder that holds it and its help pages.
add_dependencies(app_shell_test kanora_timerlib kanora_help)
target_compile_definitions(app_shell_test PRIVATE
  KANORA_DLL_DIR="$<TARGET_FILE_DIR:kanora_timerlib>")

# The installed layout: program, KANORA.DLL and help in one folder, a link in bin, and
# the program starting from an unrelated folder.
add_test(NAME app_install_layout
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/scripts/InstallLayout.cmake)
set_tests_properties(app_install_layout PROPERTIES TIMEOUT 120)
