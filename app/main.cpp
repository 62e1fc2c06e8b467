// Kanora: start-up and shut-down of the program.
#include <QApplication>

#include "app/CKanoraApp.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  CKanoraApp kanora;
  const int code = kanora.InitInstance() ? app.exec() : kanora.exitCode();
  return kanora.ExitInstance(code);
}
