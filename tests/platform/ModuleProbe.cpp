// Loads a library the way the program does and tells which file it got. The tests copy
// this program into folders of their own, so that "the program's own folder" is
// theirs to arrange.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>

#include "platform/Modules.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::printf("folder=%s\n", platform::ProgramFolder().c_str());
  platform::HMODULE module = platform::LoadLibraryExA(argv[1], nullptr, 0);
  const char* loaded = "";
  link_map* map = nullptr;
  if (module && ::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map) loaded = map->l_name;
  std::printf("loaded=%s\n", loaded);
  std::printf("timeProc=%d\n", platform::GetProcAddress(module, "timeProc") != nullptr);
  std::printf("freed=%d\n", platform::FreeLibrary(module));
  return 0;
}
