// The in-circuit programming pieces of the P89LPC9xx forms, shared with the
// other forms that drive a chip through an ICP register design:
//
//   * IcpDeviceRow, the device row of these forms, and the refusal of a
//     device line they cannot run (IcpLineFault);
//   * the register primitives SelectIcpRegister, WriteIcpRegister,
//     ReadIcpStrobe, WaitIcpReady (queue only; WaitIcpReady reads);
//   * ParseHexByte, the byte of a configuration cell;
//   * TIcpForm, the P89LPC9xx form skeleton over those: the table, set-up,
//     read/blank/verify in batched 64-byte blocks, page write, erase,
//     signature, configuration (UCFG1 boxes and StringGrid1), CRC and the
//     auto sequence.  A form gives its design (bitstream, set-up writes,
//     placement), its entry into programming mode and its style.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"

namespace kiv {

struct IcpDeviceRow {
  std::string Label;     // "1: DIP28"
  int VccPin = 0;        // socket pin that receives VCC
  int VppPin = 0;        // programming voltage pin (0: none)
  int GndPin = 0;        // grounded pin, the contact check's reference
  int LastAddress = 0;   // last flash address ("len=" - 1), set at set-up
  uint32_t MaskLow = 0;  // contact masks: bit k = socket pin k + 1 ...
  uint32_t MaskHigh = 0;  // ... and socket pin k + 33
  int LenMax = 0;        // the largest "len=" of the row's parts (bytes)
};

// The rows of the P89LPC9xx forms: the placeholder, DIP28 (socket rows 4 to
// 17), DIP20 (rows 6 to 15), and DIP14 and DIP8 without pins.
std::vector<IcpDeviceRow> P89lpcDeviceTable();

// Why a device line cannot be run by an ICP form ("" when it can): a row
// without supply pins, no "len=", no "vcc=" (or one outside the parts'
// supply range), and when the form writes pages (needPageSize) a "sec="
// that is not the chip's page (kIcpPageBytes).
std::string IcpLineFault(const std::vector<IcpDeviceRow> &table, int variant, const std::string &params,
                         bool needPageSize);

// The flash page of the P89LPC9xx parts: the write's "sec=" must be it.
inline constexpr int kIcpPageBytes = 64;
// Their supply range: "vcc=" must lie within it.
inline constexpr int kIcpVccMinMv = 2400, kIcpVccMaxMv = 3600;

// ICP register numbers and command bytes of the register designs.
enum IcpRegister : int { IcpAddressLow = 0, IcpAddressHigh = 1, IcpData = 2, IcpCommand = 3 };
enum IcpCommandByte : uint8_t {
  IcpLoadPage = 0x00,
  IcpProgramPage = 0x48,
  IcpEraseChip = 0x72,
  IcpReadFlash = 0x80,
  IcpConfig = 0x6C,
  IcpCrc = 0x1A,
};

// Port 0 := r.
void SelectIcpRegister(int r);
// Port 1 := v, then one strobe on line 3.
void WriteIcpRegister(int v);
// Two strobes on line 3, then CmdReadPort2 (the register's value is sampled).
void ReadIcpStrobe();
// Up to 20 polls (ReadIcpStrobe and a 64-byte reply each): 0 as soon as bit 7
// of the status is clear, else the last status (bit 7 set).
uint8_t WaitIcpReady();
// One strobe on line 3 and CmdReadPort2 (a configuration or CRC byte).
void ReadIcpByte();

// The byte of a configuration cell: one or two hex digits, blanks around
// them allowed; nothing for any other text (an empty cell too).
std::optional<uint8_t> ParseHexByte(const std::string &text);

// The form skeleton.
class TIcpForm : public DeviceForm {
 public:
  struct Style {
    const char *bitstream = "p89lpc932.bit";
    // The configuration read waits for the busy bit.
    bool configReadWaits = true;
    // IDClick runs the configuration read handler (message and all).
    bool idThroughConfigRead = false;
    std::string securityLabel;   // the label over StringGrid1
    std::string securityDefault = "00";  // SEC0..SEC7 at start
  };

  TIcpForm(const std::string &formClass, Style style);

  void SetupDevice() override;
  static std::vector<IcpDeviceRow> DeviceTable() { return P89lpcDeviceTable(); }
  const IcpDeviceRow &Row() const;
  int PageSize() const { return pageSize_; }

  // Why the selected line cannot run ("" when it can).
  const std::string &Refusal() const { return refusal_; }

  // UCFG1 from the eight boxes (CheckBox1 = bit 0 ... CheckBox8 = bit 7).
  uint8_t Ucfg1() const;
  // The 19 configuration bytes of the last configuration read.
  const std::vector<uint8_t> &ConfigBytes() const { return config_; }

 protected:
  // The socket pin of the chip's RST lead in both placements.
  static constexpr int kIcpResetPin = 9;
  void HoldResetLow();
  // The design's own set-up writes (after LoadBitstream) and the placement.
  virtual void SetupDesign() {}
  virtual void ShowPlacement() = 0;
  // Power-up and entry into ICP mode.
  virtual void EnterProgramMode() = 0;

  bool Refused();
  bool CheckContacts();
  void VccOff();
  void SetAddress(uint32_t a);
  bool CheckSignature();

 private:
  enum class Scan { Read, Blank, Verify };
  void ScanChip(Scan scan);
  void ReadRom() { ScanChip(Scan::Read); }
  void BlankClick() { ScanChip(Scan::Blank); }
  void VerifyClick() { ScanChip(Scan::Verify); }
  void WriteClick();
  void EraseClick();
  bool ReadSignature(bool waitReady);
  void IDClick();
  // The contact check and the ID read: false when either failed.
  bool ReadId3();
  void ReadConfigClick();
  void ConfigClick();
  void Button3Click();
  bool WriteIcpConfig(int address, uint8_t value);
  // Busy after the polls: the message, ErrorFlag, VCC off; false.
  bool Ready();

  Style style_;
  std::vector<IcpDeviceRow> table_;
  int pageSize_ = 0;
  int vccPin_ = 0;
  int gndPin_ = 0;
  std::string refusal_;
  std::vector<uint8_t> config_;
  // The configuration address of the k-th byte the configuration write
  // writes (UCFG1, boot vector, boot status, then the grid's rows from 8).
  static int ConfigAddress(size_t k) { return k < 3 ? int(k) : int(k) + 5; }
};

// "Philip P89LPC93x/92x" (key "P89LPC932"): the ICP design "p89lpc932.bit".
class TP89lpc932 : public TIcpForm {
 public:
  TP89lpc932();

 protected:
  void ShowPlacement() override;
  void EnterProgramMode() override;
};

extern TP89lpc932 *P89lpc932;

}  // namespace kiv

namespace kiv {

// "Philip P89LPC SPI" (key "P89LPCSPI", Chinese edition): the same ICP
// operations on the design "rs232phi92x.bit", with its own entry and a test
// button that sends a synchronisation byte and one ISP record over the
// design's UART.
class TP89lpc9xxSPI : public TIcpForm {
 public:
  TP89lpc9xxSPI();

 protected:
  void SetupDesign() override;
  void ShowPlacement() override;
  void EnterProgramMode() override;

 private:
  void Button2Click();
};

// One byte over the UART of "rs232phi92x": RegEngine10 := b, line 3 low,
// CmdWaitShort, line 3 high, CmdWait1ms.  Queues only.
void SendUartByte(uint8_t b);

extern TP89lpc9xxSPI *P89lpc9xxSPI;

}  // namespace kiv
