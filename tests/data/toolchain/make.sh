#!/bin/sh
# Rebuilds the toolchain images of the file round-trip tests (Debian packages
# sdcc, gputils, gcc-avr, binutils-avr, avr-libc).  The HEX files are the
# fixtures; the build never runs this.  Each file is the toolchain's own
# output, unchanged:
#   at89c51.hex   sdcc -mmcs51 --code-size 4096, then packihx
#   atmega8.hex   avr-gcc -mmcu=atmega8 -Os, then avr-objcopy -O ihex of the
#                 whole ELF: the .eeprom section at 0x810000
#   p16f84a.hex   gpasm -a inhx32: __CONFIG at word 0x2007 (0x400E), DE at
#                 word 0x2100 (each EEPROM byte a word at 0x4200 + 2k)
#   p18f452.hex   gpasm -a inhx32: CONFIG at 0x300000, DE at 0xF00000
set -e
cd "$(dirname "$0")"
sdcc -mmcs51 --code-size 4096 -o at89c51.ihx at89c51.c
packihx at89c51.ihx > at89c51.hex
rm -f at89c51.ihx at89c51.lk at89c51.map at89c51.mem at89c51.rel at89c51.rst at89c51.sym at89c51.lst at89c51.asm
avr-gcc -mmcu=atmega8 -Os -o atmega8.elf atmega8.c
avr-objcopy -O ihex atmega8.elf atmega8.hex
rm -f atmega8.elf
for f in p16f84a p18f452; do
  gpasm -a inhx32 -o "$f.hex" "$f.asm"
  rm -f "$f.lst" "$f.cod"
done
