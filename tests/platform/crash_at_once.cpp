// Not a product test: a program that crashes with a page fault as soon as it starts, for the
// check that a crash under the tests' Wine ends its process at once (tests/check_crash_ends.sh).
#include <cstdio>

int main() {
  std::puts("crash_at_once: writing through a null pointer");
  std::fflush(stdout);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
