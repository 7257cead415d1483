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
//
// The descriptor also names the file addresses of the family's configuration
// space (ID locations, configuration words, fuses, lock bits):
//
//   PIC mid-range   0x4000..0x41FF (chip words 0x2000..0x20FF: gpasm's
//                   __CONFIG at 0x400E)
//   PIC baseline    from the end of the program memory to 0x1FFF (IDs, the
//                   configuration word at 0x1FFE)
//   PIC17           0x1FC00..0x1FFFF (configuration words 0xFE00..)
//   PIC18           0x200000..0x3FFFFF (IDs, CONFIG at 0x300000)
//   AVR             0x820000..0x85FFFF (fuses, lock bits, signature)
//
// The forms keep the configuration in their own controls, not in the buffer:
// the HEX reader stores none of these bytes, and the HEX writer leaves these
// addresses out.  (Stored at its file address, gpasm's configuration word
// stayed in the buffer; after New and Read a saved file carried 00 00 at
// 0x400E, configuration word 0000 with every protection on, which the chip
// did not hold.)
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
  // File addresses [configBegin, configEnd) of the configuration space.
  uint64_t configBegin = 0, configEnd = 0;

  bool Active() const { return layout != EepromFileLayout::None && size > 0; }
  bool InConfig(uint64_t a) const { return a >= configBegin && a < configEnd; }
  // The HEX reader and writer have something to map or leave out.
  bool Maps() const { return Active() || configEnd > configBegin; }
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
// bytes to the form's EEPROM (a PIC word's high byte is dropped); bytes of
// the configuration space go nowhere.
template <class Put>
bool ForEachPiece(const EepromHexMap &m, uint64_t at, unsigned count, uint64_t fileStart, Put &&put) {
  const bool eeprom = m.Active();
  const uint64_t begin = eeprom ? m.FileBase() : 0, end = eeprom ? m.FileEnd() : 0, stride = m.Stride();
  const uint64_t recordEnd = at + count;
  if ((at >= end || recordEnd <= begin) && (at >= m.configEnd || recordEnd <= m.configBegin))
    return put(fileStart + at, 0u, count);
  unsigned j = 0;
  while (j < count) {
    const uint64_t a = at + j;
    unsigned n = 1;
    if (m.InConfig(a)) {
      n = static_cast<unsigned>(std::min(m.configEnd, recordEnd) - a);
    } else if (a < begin || a >= end) {
      uint64_t stop = recordEnd;
      if (a < begin) stop = std::min(stop, begin);
      if (a < m.configBegin) stop = std::min(stop, m.configBegin);
      n = static_cast<unsigned>(stop - a);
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
// order, overlapping or not): the ranges without the form's EEPROM, the
// toolchain's EEPROM window and the configuration space, and the form's
// EEPROM bytes inside the ranges at the toolchain's addresses (PIC words made
// in scratch), in ascending order of address.
std::vector<HexSegment> EepromSaveSegments(const EepromHexMap &m,
                                           const std::vector<std::pair<uint32_t, uint32_t>> &ranges,
                                           const uint8_t *buffer, std::vector<uint8_t> &scratch);

// The HEX text of the segments: each in data records of at most 32 bytes that
// never cross a 64 KB boundary, an extended linear address record where the
// upper address changes, the end record last (without a line end); lines end
// with CR LF.
std::string WriteHexSegments(const std::vector<HexSegment> &segments);

}  // namespace kiv
