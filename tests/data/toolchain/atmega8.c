/* An ATmega8 image from avr-gcc with data EEPROM bytes (.eeprom). */
#include <avr/eeprom.h>
#include <avr/io.h>

uint8_t EEMEM settings[] = "KIV eeprom from avr-gcc";
uint16_t EEMEM counter = 0x1234;

int main(void) {
  DDRB = 0xFF;
  for (;;) PORTB = eeprom_read_byte(&settings[PORTB & 15]);
}
