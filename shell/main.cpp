// Process entry outside Windows: hand over to the show's own entry.
#include "driver.h"

int main(int, char**) { return WinMain(nullptr, nullptr, nullptr, 0); }
