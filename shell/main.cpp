// Process entry outside Windows: reads the command line, then hands over to
// the show's own entry.
#include "driver.h"
#include "show_start.h"

int main(int argc, char** argv) {
  const int status = showStart(argc, argv);
  if (status >= 0) return status;
  return WinMain(nullptr, nullptr, nullptr, 0);
}
