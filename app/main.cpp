// Kanora: start-up and shut-down of the program.
#include <QApplication>
#include <string>
#include <vector>

#include "app/CKanoraApp.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The framework took its own options out of argv; what is left is passed on as the
  // bytes it was given.
  CKanoraApp kanora(std::vector<std::string>(argv + 1, argv + argc));
  const int code = kanora.InitInstance() ? app.exec() : kanora.exitCode();
  return kanora.ExitInstance(code);
}
