kanora_add_test(view_transport_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransportTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
