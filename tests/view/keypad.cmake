kanora_add_test(view_keypad_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeypadTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
