# Settings that survive a restart, the shut-down sequence and the sound source dialog.
kanora_add_test(view_settings_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SettingsStoreTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
kanora_add_test(view_sound_dialog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundSourceDlgTest.cpp
  LIBS kanora_view kanora_test_doubles Qt6::Test)
