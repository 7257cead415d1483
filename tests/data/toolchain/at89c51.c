/* An AT89C51 image from sdcc: a loop that walks a table onto port 1. */
#include <8051.h>

static const __code unsigned char table[] = "Kivdex 8051 table from sdcc: 0123456789";

void main(void) {
  unsigned char i = 0;
  for (;;) {
    P1 = table[i];
    if (++i == sizeof table) i = 0;
  }
}
