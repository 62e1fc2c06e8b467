# The sound source and instrument dialog.
target_sources(kanora_sound PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SoundSourceDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundSourceDlg.h
)
