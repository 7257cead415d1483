; A PIC16F84A image from gpasm: code, the configuration word and data EEPROM.
        processor 16f84a
        include <p16f84a.inc>
        __config _HS_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF

        org     0x0000
        goto    start
        org     0x0004
        retfie
start:  bsf     STATUS, RP0
        clrf    TRISB
        bcf     STATUS, RP0
loop:   incf    PORTB, f
        goto    loop

        org     0x2100
        de      "KIV", 0x00, 0x5A, 0xA5, 0xFF, 0x01
        end
