kanora_add_test(view_panel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SongTextLayoutTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
# The same panel on a screen of twice the pixel density.
kanora_add_test(view_panel_hidpi_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelHiDpiTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
