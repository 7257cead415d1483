// TW79e82x1 (window "W79e82x", key "W79E82X"): the Winbond W79E82x flash
// 8051s.  The chip enters its programming mode through a three-byte key
// shifted in on control lines 1 (data) and 2 (clock) while 10.5 V stands on
// RST (socket pin 9); the design "w79e82x" then reaches it through port 1
// (the byte) and strobes: an address register pair, a command register
// (0 read, 1 program, 6 erase) and data transfers that step the address.
// Besides the flash from 0: the data EEPROM at FC00 ("ee=" bytes, `EnEE`)
// and Config1/Config2 at FD00/FD01 (a ticked box programs its bit to 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

// A row of the in-circuit forms: supply pins and contact masks.
struct W79Row {
  std::string Label;
  int VccPin = 0, VppPin = 0, GndPin = 0;
  uint32_t MaskLow = 0, MaskHigh = 0;
  int PlacementRow = 0, PlacementPins = 0;  // ShowSocketPlacement at set-up (0: none)
  // The line keys' windows for the row's parts (W79E823/824/825): the VDD
  // of the programming entry, the flash and data flash sizes.
  std::vector<LineWindow> windows{};
};

class TW79e82x1 : public Mcu8051Form {
 public:
  TW79e82x1();
  static const std::vector<W79Row> &DeviceTable();
  const std::vector<T51Row> &Table() const override { return frameTable_; }
  const W79Row &WRow() const;
  // Why a device line cannot be run ("" when it can): a row without supply
  // pins, no "len=" (or one past the data EEPROM's window), no "vcc=", an
  // "ee=" beyond the 256 bytes below the configuration bytes.
  static std::string LineFault(int variant, const std::string &params);
  std::string LineValueFault() const override;

  void SetupDevice() override;
  // The areas the write and the verify take as the data box stands now.
  void BeforeOperation(const std::string &button) override;

  // The primitives (they queue only).
  static void ShiftEntryByte(uint8_t b);
  static void WritePortStrobe(uint8_t v);
  static void SetAddress(unsigned a);
  static void SetCommandCode(uint8_t code);
  static void ReadStrobe();
  static void ProgramByte(uint8_t b);
  void EnterProgramMode();

  static constexpr uint8_t kEntryKey[3] = {0x55, 0xAA, 0x03};
  static constexpr int kEeprom = 0xFC00, kConfig = 0xFD00;

 private:
  bool Contacts();
  void DeclareTakenAreas();
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void ConfigClick();
  void ReadConfigClick();
  // Config1 and Config2 (FD00H, FD01H); false when the contact check failed.
  bool ReadConfigBytes(uint8_t config[2]);
  void ReadConfigReply();
  // 64-byte blocks of ReadStrobe from `from` over `count` bytes (the last
  // block read whole), checked or stored by Frame8051's rules.
  bool ReadArea(BlockCheck check, int64_t from, int64_t count, const BlockTexts8051 &texts);
  std::vector<T51Row> frameTable_;
  int64_t lastAddress_ = -1;
  int eeSize_ = 0;
  int vcc_ = 0;
  bool lineOk_ = false;
};

extern TW79e82x1 *W79e82x1;

}  // namespace kiv
