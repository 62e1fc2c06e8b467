// Run-time loading of shared libraries through dlopen. dlopen's own search (the system
// folders, LD_LIBRARY_PATH) is not used for a bare name: the program looks beside itself
// first, then in the current folder, so that the KANORA.DLL installed with it is the one used.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Modules.h"

namespace platform {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string InFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return {};
  return folder == "/" ? folder + name : folder + "/" + name;
}

HMODULE Open(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (std::size_t(n) < buffer.size()) {
      std::string path(buffer.data(), std::size_t(n));
      auto slash = path.rfind('/');
      if (slash == std::string::npos) return {};
      return slash == 0 ? "/" : path.substr(0, slash);
    }
    if (buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

HMODULE LoadLibraryExA(const char* fileName, void* /*hFile*/, unsigned /*flags*/) {
  if (!fileName || !*fileName) return nullptr;
  if (std::strchr(fileName, '/')) return Open(fileName);
  // The first folder holding the file decides: a broken library beside
  // the program is an error, not a reason to load another one from elsewhere.
  for (const std::string& folder : {ProgramFolder(), CurrentFolder()}) {
    std::string path = InFolder(folder, fileName);
    if (!path.empty() && IsRegularFile(path)) return Open(path);
  }
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (!module || !procName) return nullptr;
  return ::dlsym(module, procName);
}

bool FreeLibrary(HMODULE module) { return module && ::dlclose(module) == 0; }

}  // namespace platform
