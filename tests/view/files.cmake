# File commands, the song edit dialog and the settings menus.
kanora_add_test(kanora_file_commands_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileCommandsTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
kanora_add_test(kanora_song_edit_dlg_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SongEditDlgTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
kanora_add_test(kanora_settings_menus_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsMenusTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
