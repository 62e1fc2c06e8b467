#pragma once
// A settings store in memory that can refuse writes, for the persistence tests.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/Registry.h"

class FakeRegistry : public platform::RegistryApi {
 public:
  std::map<std::string, std::string> values;  // value name -> data bytes (with the NUL)
  std::vector<std::string> writeOrder;
  bool refuseOpen = false;
  bool refuseWrites = false;
  bool refuseClose = false;  // the store's own write, at the close, fails
  int openKeys = 0;
  int opens = 0;  // every successful opening of the key

  platform::LONG RegCreateKeyExA(platform::HKEY, const char*, platform::HKEY* result) override {
    if (refuseOpen) return platform::ERROR_ACCESS_DENIED;
    ++openKeys;
    ++opens;
    *result = 0x1234;
    return platform::ERROR_SUCCESS;
  }
  platform::LONG RegQueryValueExA(platform::HKEY, const char* name, char* data,
                                  platform::DWORD* size) override {
    auto it = values.find(name);
    if (it == values.end()) return platform::ERROR_FILE_NOT_FOUND;
    if (it->second.size() > *size) {
      *size = platform::DWORD(it->second.size());
      return platform::ERROR_MORE_DATA;
    }
    std::memcpy(data, it->second.data(), it->second.size());
    *size = platform::DWORD(it->second.size());
    return platform::ERROR_SUCCESS;
  }
  platform::LONG RegSetValueExA(platform::HKEY, const char* name, platform::DWORD,
                                const char* data, platform::DWORD size) override {
    writeOrder.push_back(name);
    if (refuseWrites) return platform::ERROR_ACCESS_DENIED;
    values[name] = std::string(data, size);
    return platform::ERROR_SUCCESS;
  }
  platform::LONG RegCloseKey(platform::HKEY) override {
    --openKeys;
    return refuseClose ? platform::ERROR_ACCESS_DENIED : platform::ERROR_SUCCESS;
  }

  /// Stores a text value as the program would (with its terminating zero).
  void Set(const std::string& name, const std::string& text) { values[name] = text + '\0'; }
  /// The text of a stored value, without the terminating zero.
  std::string Text(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return {};
    std::string s = it->second;
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
};
