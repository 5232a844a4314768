/* The floor of a door's start-up and memory: a C program that writes one line to the caller
   and waits for a byte, as little as a door can do. bench/run-all measures it beside the
   door: exec to first byte on a pseudo-terminal, and peak memory while it waits. */
#include <stdio.h>
#include <unistd.h>

int main(void) {
  char byte;
  fputs("\x1b[0m\x1b[2J\r\n", stdout);
  fflush(stdout);
  return read(0, &byte, 1) < 0;
}
