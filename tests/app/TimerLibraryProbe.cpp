// Window creation of the view as the program runs it, in a copy of this program that a
// test places in a folder of its choosing: tells which KANORA.DLL was loaded, which help
// page the help command opens and which DLLPATH is stored at exit.
// argv[1] is the folder stored last time.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>

#include "tests/doubles/ViewHarness.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ViewHarness h(false);
  // As window creation finds it: no buffer, no callback, the stored folder read.
  g_transport.timerCallback = nullptr;
  std::free(h.view->m_pEvents);
  h.view->m_pEvents = nullptr;
  g_transport.dllFolder = argv[1];

  const int created = h.view->OnCreate();
  const char* loaded = "";
  link_map* map = nullptr;
  if (g_transport.timerLibrary &&
      ::dlinfo(g_transport.timerLibrary, RTLD_DI_LINKMAP, &map) == 0 && map)
    loaded = map->l_name;
  std::printf("created=%d\n", created);
  std::printf("loaded=%s\n", loaded);
  h.view->OnHelpContents();
  std::printf("help=%s\n", h.opened.empty() ? "" : h.opened.back().toLocal8Bit().constData());
  h.view->OnDestroy();
  std::printf("DLLPATH=%s\n", h.registry.Text("DLLPATH").c_str());
  std::printf("exit=%d\n", h.exitCode);
  return 0;
}
