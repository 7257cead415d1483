// Where the toolchains put a microcontroller's data EEPROM in an Intel HEX
// file, and where the device forms keep it in DataBuffer.
//
//   PIC mid-range (gpasm, MPASM)  EEPROM byte k as the word at 0x4200 + 2k
//                                 (chip word 0x2100 + k), high byte 0
//   PIC18                         byte k at 0xF00000 + k
//   AVR (avr-objcopy of an ELF)   byte k at 0x810000 + k
//
// The forms keep byte k at their own EEPROM base (0x4200 + k on the PIC
// mid-range forms, behind the program memory on the PIC18 and AVR forms).
// The selected device's form names its family's layout with this descriptor
// (DeviceForm::DeclareEepromFile); the HEX reader maps the toolchain's EEPROM
// records into the form's bytes and the HEX writer maps them back.  Binary
// files and every other record keep their addresses.  (Read at their file
// addresses, gpasm's `DE "KIV"` became the EEPROM bytes 4B 00 49 00 56 00,
// which the form wrote, read back and reported as verified.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiv {

enum class EepromFileLayout : uint8_t { None, PicMidrangeWords, Pic18, Avr };

struct EepromHexMap {
  EepromFileLayout layout = EepromFileLayout::None;
  uint32_t size = 0;        // EEPROM bytes
  uint32_t bufferBase = 0;  // DataBuffer index of EEPROM byte 0 (the form's)

  bool Active() const { return layout != EepromFileLayout::None && size > 0; }
  // The file address of EEPROM byte 0, and the file bytes per EEPROM byte.
  uint64_t FileBase() const {
    switch (layout) {
      case EepromFileLayout::PicMidrangeWords: return 0x4200;
      case EepromFileLayout::Pic18: return 0xF00000;
      case EepromFileLayout::Avr: return 0x810000;
      case EepromFileLayout::None: break;
    }
    return 0;
  }
  uint64_t Stride() const { return layout == EepromFileLayout::PicMidrangeWords ? 2 : 1; }
  uint64_t FileEnd() const { return FileBase() + Stride() * size; }
  bool operator==(const EepromHexMap &) const = default;
};

// The pieces of one data record of `count` bytes at file address `at`, as
// they go into the buffer: put(buffer index, first byte of the record, bytes)
// for each; a false from put stops (and ForEachPiece returns false).  Bytes
// outside the EEPROM window go to fileStart + their address; the window's
// bytes to the form's EEPROM (a PIC word's high byte is dropped).
template <class Put>
bool ForEachPiece(const EepromHexMap &m, uint64_t at, unsigned count, uint64_t fileStart, Put &&put) {
  const uint64_t begin = m.FileBase(), end = m.FileEnd(), stride = m.Stride();
  if (!m.Active() || at >= end || at + count <= begin) return put(fileStart + at, 0u, count);
  unsigned j = 0;
  while (j < count) {
    const uint64_t a = at + j;
    unsigned n = 1;
    if (a < begin || a >= end) {
      const uint64_t stop = a < begin ? begin : at + count;
      n = static_cast<unsigned>(std::min<uint64_t>(stop, at + count) - a);
      if (!put(fileStart + a, j, n)) return false;
    } else if ((a - begin) % stride == 0) {
      if (stride == 1) n = static_cast<unsigned>(std::min<uint64_t>(end, at + count) - a);
      if (!put(m.bufferBase + (a - begin) / stride, j, n)) return false;
    }
    j += n;
  }
  return true;
}

// A run of bytes of a HEX file being written.
struct HexSegment {
  uint64_t address;
  const uint8_t *data;
  uint32_t length;
};

// The segments a HEX save writes for the buffer ranges [begin, end) (in any
// order, overlapping or not): the ranges without the form's EEPROM and without the toolchain's window, and
// the form's EEPROM bytes inside the ranges at the toolchain's addresses (PIC
// words made in scratch), in ascending order of address.
std::vector<HexSegment> EepromSaveSegments(const EepromHexMap &m,
                                           const std::vector<std::pair<uint32_t, uint32_t>> &ranges,
                                           const uint8_t *buffer, std::vector<uint8_t> &scratch);

// The HEX text of the segments: each in data records of at most 32 bytes that
// never cross a 64 KB boundary, an extended linear address record where the
// upper address changes, the end record last (without a line end); lines end
// with CR LF.
std::string WriteHexSegments(const std::vector<HexSegment> &segments);

}  // namespace kiv
