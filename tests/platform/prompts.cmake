# The real message boxes and file dialogs, driven on the offscreen platform.
kanora_add_test(kanora_qt_prompts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/QtPromptsTest.cpp
  LIBS kanora_platform kanora_test_doubles Qt6::Test)
