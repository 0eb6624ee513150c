// Process entry in the page: run the show's own entry, then tell the page how
// it ended.
#include "driver.h"
#include "page.h"

int main() {
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  web_exit(status);
  return status;
}
