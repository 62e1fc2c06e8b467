# The seam the program's own dialogs are run by, on the offscreen platform.
kanora_add_test(kanora_modal_dialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModalDialogTest.cpp
  LIBS kanora_platform kanora_test_doubles Qt6::Test)
