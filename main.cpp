/*
 * Prints a notice to standard error and exits with status 2.
 */
#include <cstdio>

int main() {
  std::fputs("readsprint: the terminal front end is not built yet\n", stderr);
  return 2;
}
