// JTAG targets on the programmer's JTAG cable: a chain of IEEE 1149.1 test
// access ports, self-powered on their own board.
//
// Xc9572xlTap follows the XC9572XL of the Xilinx XC9500XL family:
//   - Xilinx DS057 "XC9572XL High Performance CPLD" data sheet and the
//     XC9572XL BSDL file: IR 8 bits, IDCODE 0x59604093 (version 5, part
//     0x9604: XC9500XL with 4 function blocks, Xilinx 0x093), BOUNDARY 216
//     bits (3 per macrocell, 72 macrocells), USERCODE 32 bits;
//   - Xilinx XAPP069 "Using the XC9500/XL/XV JTAG Boundary Scan Interface":
//     the instruction codes EXTEST 00, SAMPLE 01, INTEST 02, FBLANK E5,
//     ISPEN E8, ISPENC E9, FPGM EA, FPGMI EB, FERASE EC, FBULK ED, FVFY EE,
//     FVFYI EF, ISPEX F0, CLAMP FA, HIGHZ FC, USERCODE FD, IDCODE FE, BYPASS
//     FF; the IR captures xxx0 01 with bit 4 = ISP mode; ISPEN/ISPENC select
//     ISPENABLE (6 bits), FERASE/FBULK/FBLANK ISADDRESS (18 bits),
//     FPGMI/FVFYI ISDATA (34 bits), FPGM/FVFY ISCONFIGURATION (50 bits);
//     erase and program operations are self-timed and run while the TAP
//     waits in Run-Test/Idle; leaving it early cuts the operation short.
// The erase time the model asks for is kEraseNs (the data sheet gives no
// figure; see docs/programmer.md).  The flash array is modelled as a block
// of bytes that erase sets to 0xFF; FBLANK reports whether all are erased.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/ChipModel.h"

namespace sim {

// The socket pins of the JTAG cable of the "jtag1" design.
constexpr int kJtagTckPin = 1;
constexpr int kJtagTmsPin = 2;
constexpr int kJtagTdiPin = 3;
constexpr int kJtagTdoPin = 4;

// One TAP in a chain: called on each rising TCK edge.
class JtagDevice {
 public:
  virtual ~JtagDevice() = default;
  virtual std::string Name() const = 0;
  // The TDO level the device shows before this edge (valid in the shift
  // states), then the edge with these TMS and TDI levels.
  virtual bool Tdo() const = 0;
  virtual void Clock(bool tms, bool tdi, uint64_t nowNs) = 0;
  virtual bool Shifting() const = 0;  // TDO driven (Shift-DR or Shift-IR)
  virtual void TestLogicReset() = 0;   // TRST or power-up
};

class Xc9572xlTap : public JtagDevice {
 public:
  static constexpr uint32_t kIdcode = 0x59604093;
  static constexpr uint64_t kEraseNs = 100'000'000;  // Run-Test/Idle time of FERASE/FBULK
  static constexpr int kBoundaryBits = 216;

  // eraseNs: a part slower to erase than the data sheet's (tests).
  explicit Xc9572xlTap(uint32_t idcode = kIdcode, uint64_t eraseNs = kEraseNs);
  std::string Name() const override { return "XC9572XL"; }
  bool Tdo() const override;
  void Clock(bool tms, bool tdi, uint64_t nowNs) override;
  bool Shifting() const override;
  void TestLogicReset() override;

  // The flash array (erased = 0xFF) and what happened to it.
  std::vector<uint8_t> array;
  bool Blank() const;
  int completedErases = 0;
  int cutErases = 0;  // erases that left Run-Test/Idle too early
  bool IspMode() const { return isp_; }
  uint8_t Instruction() const { return ir_; }
  // Pin levels the SAMPLE instruction captures (one per macrocell input).
  std::vector<bool> pinLevels;

 private:
  int DrLength() const;
  void CaptureDr();
  void UpdateDr();
  void EnterIdle(uint64_t nowNs);
  void LeaveIdle(uint64_t nowNs);

  uint32_t idcode_;
  uint64_t eraseNs_;
  int state_;
  uint8_t ir_ = 0xFE, irShift_ = 0;
  std::vector<bool> dr_;  // shift register, bit 0 next out
  bool isp_ = false;
  std::vector<bool> boundaryUpdate_;
  uint32_t isAddress_ = 0;
  bool blankFail_ = true;
  // A self-timed operation waiting in Run-Test/Idle.
  uint8_t pendingOp_ = 0;
  uint64_t idleSinceNs_ = 0;
};

// The cable and the chain behind it: TDI -> devices[0] -> devices[1] ... ->
// TDO.  The board powers itself.
class JtagChain : public ChipModel {
 public:
  explicit JtagChain(std::vector<std::unique_ptr<JtagDevice>> devices);
  std::string Name() const override;
  PinMask OccupiedPins() const override;
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override;
  PinMask OutputLevels() const override;
  bool SelfPowered() const override { return true; }
  std::vector<uint8_t> Contents() const override;
  void SetContents(const std::vector<uint8_t> &data) override;

  JtagDevice &Device(size_t i) { return *devices_[i]; }
  size_t Size() const { return devices_.size(); }
  uint64_t Clocks() const { return clocks_; }

 private:
  std::vector<std::unique_ptr<JtagDevice>> devices_;
  bool lastTck_ = false;
  bool tdo_ = true;
  bool tdoDriven_ = false;
  uint64_t clocks_ = 0;
};

// A chain of one XC9572XL, or of several.
std::unique_ptr<JtagChain> MakeXc9572xlChain(std::vector<uint32_t> idcodes = {Xc9572xlTap::kIdcode});

}  // namespace sim
