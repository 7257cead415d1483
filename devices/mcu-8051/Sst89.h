// The SST89 flash 8051 forms in external-host mode, one skeleton with three
// tables:
//
//   * TSST89e564x (key "SST89E564"): SST89C54/C58, SST89E/V554RC,
//     SST89E/V564RD; the buffer is two blocks, 0000-FFFF (block 0) and
//     10000-11FFF (block 1, reached by Select-Block1); SC0 and the 6/12-clock
//     bit, security bits SB1..SB3.
//   * TSST89e554x (key "SST89E554"): SST89E51RD..E54RD, SST89E/V554RC,
//     SST89E/V564RD; one 64 KB map whose middle between the row's last
//     address and its second block is skipped; SC0, SC1, the clock bit and
//     SB1..SB3.
//   * TSST89c5x1 (key "SST89C5X", window "SST89c54/58"): SST89C54/C58 as
//     TSST89e554x, with SB1..SB3 and the re-map bits RB0, RB1 under one
//     button, and the mass-production loop.
//
// The SST89V554RC and SST89V564RD rows are shown but refused at set-up:
// 3.3 V parts that SST's datasheets give in-application programming only.
//
// Every operation enters the mode afresh (all pins low, VCC, RST), reads the
// two ID bytes at 30H (which arms the chip's commands) and shows them; the
// signature is never compared.  The mode pins are P3.7, P3.6, P2.7, P2.6
// (socket 17, 16, 28, 27); A8..A15 on P2.0..P2.5, P3.4, P3.5; PROG on ALE.
// EA is held at logic high: the forms route the VPP pin at the row's
// supply level, never at 0 V (a VPP pin at 0 V would pull EA low and leave
// external-host mode).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

struct SstRow {
  const char *label;
  int32_t lastAddress;   // last address of block 0
  int32_t block1Start;   // first address of block 1 in the 64 KB map
  int volts;             // the part's VCC (and the VPP pin's level) in mV
};

// One command of the configuration and security groups: its box, the mode
// pins (17, 16, 28, 27) and the address (-1: left where the ID read put it).
struct SstCommand {
  const char *checkBox;
  bool p17, p16, p28, p27;
  int address;
};

// What sets the three forms apart.
struct SstFormKind {
  enum class Map { TwoBlocks, SkippedGap };
  enum class Id { E564, E554, C5x };
  Id id;
  const char *formClass;
  Map map;
  int firstRow;              // 0: row 0 is a device
  std::vector<SstRow> rows;
  std::vector<SstCommand> config, security;
  // Auto steps (check box, operation) and whether the sequence repeats for
  // mass production.
  std::vector<AutoSequence::Step> steps;
  bool massProduction;
};

class TSst89Form : public Mcu8051Form {
 public:
  explicit TSst89Form(const SstFormKind &kind);
  const std::vector<T51Row> &Table() const override { return table_; }
  void SetupDevice() override;
  const SstRow &RowSst() const;
  // Why a row cannot be programmed by this form ("" when it can).
  static std::string RowRefusal(const SstFormKind &kind, int variant);
  const SstFormKind &Kind() const { return kind_; }
  // The buffer's last address (11FFFH, or FFFFH).
  int BufferLast() const { return kind_.map == SstFormKind::Map::TwoBlocks ? 0x11FFF : 0xFFFF; }
  // The buffer bytes between block 0 and block 1 that no write takes: a
  // mass-production stamp on them is refused.
  std::vector<KeptBytes> StampKeptBytes() const override {
    const SstRow &r = RowSst();
    if (TwoBlocks() || r.lastAddress + 1 >= r.block1Start) return {};
    return {{uint32_t(r.lastAddress + 1), uint32_t(r.block1Start - 1), "两块之间的空隙", "the gap between the two blocks"}};
  }

  bool CheckContacts();
  bool EnterProgramMode();
  void ReadSignature();
  void SetModePins(bool p17, bool p16, bool p28, bool p27);
  void ProgramByte(uint8_t b);
  void SelectBlock(int n);

 protected:
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void ReadIDClick();
  // The commands of ticked boxes (configuration or security), then "OK".
  void RunCommands(const std::vector<SstCommand> &commands, const std::string &startText);
  // Block 0 read from its first byte in 256-byte blocks: the first byte that
  // reads other than FFH (at = -1: none), or the byte at `at` alone when
  // `only` is set; false after a failed power-up.
  bool ScanBlock0(int64_t &at, uint8_t &value, bool only);
  // The areas of a loop; `selectBlock0` sends Select-Block0 first (not the
  // blank check), `modePins` sets the operation's mode again after a block
  // select.
  std::vector<Area8051> Areas(bool selectBlock0, const std::function<void()> &modePins);
  // The block loop; `selectBlock0`: the first area selects block 0 itself
  // (the read), else the caller has (verify) or none is sent (blank check).
  bool Loop(BlockCheck check, bool selectBlock0);
  // The blank check's areas: Areas, and a block 1 outside the map.
  static constexpr int64_t kHiddenBlock1 = 0x2000;
  std::vector<Area8051> BlankAreas(const std::function<void()> &modePins);
  bool TwoBlocks() const { return kind_.map == SstFormKind::Map::TwoBlocks; }
  bool Refused();

 private:
  SstFormKind kind_;
  std::string refusal_;
  std::vector<T51Row> table_;
};

class TSST89e564x : public TSst89Form {
 public:
  TSST89e564x();
  static const SstFormKind &Kind564();
  static std::vector<T51Row> DeviceTable();
};

class TSST89e554x : public TSst89Form {
 public:
  TSST89e554x();
  static const SstFormKind &Kind554();
  static std::vector<T51Row> DeviceTable();
};

class TSST89c5x1 : public TSst89Form {
 public:
  TSST89c5x1();
  static const SstFormKind &KindC5x();
  static std::vector<T51Row> DeviceTable();
};

extern TSST89e564x *SST89e564x;
extern TSST89e554x *SST89e554x;
extern TSST89c5x1 *SST89c5x1;

}  // namespace kiv
