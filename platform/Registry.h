#pragma once
// The per-user settings store: open a key, read and write text values.
// The real one keeps the values in QSettings("Vestrel", "Kanora"), that is
// $XDG_CONFIG_HOME/Vestrel/Kanora.conf; values are text.
#include <memory>
#include <string>

namespace platform {

using LONG = long;
using DWORD = unsigned long;
using HKEY = std::uintptr_t;

inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr DWORD REG_SZ = 1;

/// @brief Registry functions over one per-user store.
class RegistryApi {
 public:
  virtual ~RegistryApi() = default;
  /// Opens or creates subKey ("Software\\Vestrel\\Kanora", or a key below it such as
  /// "Software\\Vestrel\\Kanora\\RecentFiles", whose values are apart from its
  /// parent's) under root.
  virtual LONG RegCreateKeyExA(HKEY root, const char* subKey, HKEY* result) = 0;
  /// Copies the value's bytes (text + terminating zero) into data; *dataSize is the
  /// room on entry and the bytes stored on return. ERROR_MORE_DATA when it does not fit.
  virtual LONG RegQueryValueExA(HKEY key, const char* valueName, char* data,
                                DWORD* dataSize) = 0;
  /// Stores dataSize bytes (text + terminating zero) as a REG_SZ value. The store may
  /// hold it until the key is closed.
  virtual LONG RegSetValueExA(HKEY key, const char* valueName, DWORD type, const char* data,
                              DWORD dataSize) = 0;
  /// Closes the key, writing what was set through it; fails when that write failed.
  virtual LONG RegCloseKey(HKEY key) = 0;
};

/// The real store: QSettings("Vestrel", "Kanora").
std::unique_ptr<RegistryApi> CreateSettingsRegistry();

}  // namespace platform
