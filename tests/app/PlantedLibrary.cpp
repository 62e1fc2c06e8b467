// A file named KANORA.DLL that is not the program's own: loading it runs its code, which
// leaves a mark in the file that KANORA_PLANTED_MARK names, so that a test can tell.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void LeaveMark() {
  const char* path = std::getenv("KANORA_PLANTED_MARK");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fputs("the planted library ran\n", f);
    std::fclose(f);
  }
}
