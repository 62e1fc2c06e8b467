# Real key events: the view's window on a private Xvfb server, keys sent through XTest.
# Run alone: a held key is tested with both cores kept busy.
pkg_check_modules(KANORA_XTST REQUIRED IMPORTED_TARGET xtst x11)
kanora_add_test(view_key_input_x11_test SERIAL
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyInputX11Test.cpp ${CMAKE_CURRENT_LIST_DIR}/XTestKeyboard.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test PkgConfig::KANORA_XTST)
# The child-process helpers of the JACK tests start Xvfb and the busy processes.
target_include_directories(view_key_input_x11_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
