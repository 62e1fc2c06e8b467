# The per-user settings store (the registry's stand-in).
target_sources(kanora_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SettingsRegistry.cpp
)
