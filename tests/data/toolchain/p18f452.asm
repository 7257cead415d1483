; A PIC18F452 image from gpasm: code, configuration bytes and data EEPROM.
        list    p=18f452
        radix   hex

        org     0x0000
        goto    start
        org     0x0100
start:  movlw   0x5A
        movwf   0x20, A
        incf    0x20, F, A
        bra     start
        org     0x0200
        db      "Kivdex PIC18 table", 0

        CONFIG  OSC = HS, BOR = ON, BORV = 27, PWRT = ON, WDT = OFF, LVP = OFF

        org     0xF00000
        de      "KIV18", 0x00, 0xC3
        end
