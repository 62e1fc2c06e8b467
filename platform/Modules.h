#pragma once
// Loading a shared library at run time (LoadLibraryExA, GetProcAddress, FreeLibrary).
#include <string>

namespace platform {

using HMODULE = void*;
using FARPROC = void*;

/// A bare name is looked up in the program's own folder first, then the current
/// folder; a name holding a '/' is opened as given. Returns null on failure.
HMODULE LoadLibraryExA(const char* fileName, void* hFile, unsigned flags);
FARPROC GetProcAddress(HMODULE module, const char* procName);
bool FreeLibrary(HMODULE module);

/// Folder of the running program (from /proc/self/exe), without a trailing '/'.
std::string ProgramFolder();

}  // namespace platform
