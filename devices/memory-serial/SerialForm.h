// The skeleton every serial-memory form follows, and the transports under
// the chip protocols.
//
//   SerialForm   the form frame of the family: message line "Msg", address
//                box "Edit6" ("%04x"), progress bar "RdBar", type box
//                "Edit7", the set-up steps shared by all, VCC pin release at
//                the end of an operation, the buffer-window tests.
//   PinWire      a serial line driven pin by pin (TEp3::PinHigh/PinLow), its
//                input sampled through an input port (Microwire, and I2C on
//                model 310).
//   I2cEngine    the start / acknowledge / byte-out / byte-in commands of the
//                "i2c24c.bit" design; stop through its control lines 1 and 2.
//   SpiEngine    byte-out / byte-in of the "at25spi.bit" design; chip select
//                on its control line 4.
//
// The chip protocols (93C frames, 24C address phases, 25-series instruction
// and address bytes) sit on these in Microwire.h, I2c24.h and Spi25.h; the
// forms are tables and hooks on the protocols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "shell/FormRegistry.h"  // LineBound

namespace kiv {

// Socket contact mask from a list of socket pins.
uint64_t PinMaskOf(std::initializer_list<int> pins);

// Bounds of the device-line values the forms queue in one transfer: a
// cell's, word's or page's write time ("dly=", "wrt=", in ms) and a page
// ("pag=", bytes) go out with their frame in one transfer, which must fit
// the command buffer (a larger one ends the program) and finish well inside
// the link's 5 s time-out.  No serial memory needs more.
constexpr int kMaxLineWriteMs = 2000;
constexpr int kMaxLinePage = 1024;
// "" when 0 <= value <= max, else the refusal naming the key ("dly=").
std::string LineValueProblem(const char *key, int value, int max);

// What a row's parts allow of the device-line keys its form reads, from
// their datasheets: the sizes a line may name (each with its page, where the
// form writes pages) and the windows of further keys (supplies, waits).
struct LinePart {
  int len;
  int pag = 0;  // 0: the form writes no pages
  // The longest chip-erase wait ("era=", ms) a line of the part may give
  // (0: the row's form erases no chip).
  int era = 0;
};
struct RowLineWindows {
  std::vector<LinePart> parts;    // empty: the row names none
  std::vector<LineBound> bounds;  // a key the line leaves out is not checked here
};
// "" when the line's len= is a size of one of the row's parts (and its pag=,
// where the part has a page, that part's page; its era= no longer than the
// part's erase wait, where it has one) and every key of `bounds` the line
// gives lies in its window; else the refusal naming key and value.
// The forms' line checks ask it at selection, before anything is powered.
std::string RowLineProblem(const RowLineWindows &w, const std::string &params);
// A row a line may select: one that names its parts.  A row that names none
// (a socket placement no part of the form's family is made for) is refused
// at selection: no line of the lists selects it, and a line of a user's list
// would run an unknown part on the form's guesses.
inline bool RowNamesParts(const RowLineWindows &w) { return !w.parts.empty(); }

class SerialForm : public DeviceForm {
 public:
  using DeviceForm::DeviceForm;

 protected:
  // The display every serial form has: RdBar, Edit6 "地址", Msg "提示信息",
  // Edit7 "型号" (in that order at the end of the form).
  void AddDisplay();
  // The usual write-speed radio group "Speed" (1 ... 50 ms per cell).
  void AddSpeedGroup(const std::string &caption, int defaultItem);
  int SpeedMs() const;  // 1, 2, 5, 10, 20 or 50
  // Voltage radio group: items 5V / 3.3V / 2.5V -> TEp3::SetVcc.
  void AddVoltageGroup(const std::string &name, const std::string &caption);
  int VoltageMv(const std::string &name) const;

  // TMainForm::FileNew; EndAddress := end; TFileWin::UpdateView (optional).
  void OpenBuffer(uint32_t end, bool redraw = true);
  // The buffer-window test of every write and verify: without a hex window
  // (a fuse map or an SVF file loaded in its place) the data are none the
  // user can see; false, with the message box, the text on the message line
  // and ErrorFlag := 1, so that an auto run stops there and counts no chip.
  bool NeedBuffer(const char *text);
  bool NeedBufferToWrite() { return NeedBuffer(kNeedFileText); }
  bool NeedBufferToVerify() { return NeedBuffer("必须打开文件才能执行操作！"); }
  // SetAutoSequence for a serial form: with its write box (programBox)
  // ticked and no hex window the run fails before its first step, with the
  // write's message box, "必须打开文件才能执行写操作！" and ErrorFlag, in
  // both editions; no erase, unprotect or blank check runs on the chip for a
  // write that would then refuse.
  void SetSerialAutoSequence(AutoSequence a, const std::string &groupBox, const std::string &programBox);
  // VCC off the chip (TEp3::SelectVccPin 0) as an operation ends.
  void VccOff();

  // A clear refusal of an operation that the device line does not allow
  // (message line, ErrorFlag := 1); returns false so callers can return it.
  bool Refuse(const std::string &text);
  // A chip found not blank fails the blank check of every serial form:
  // message line, ErrorFlag := 1, so the auto run stops before it writes
  // over the chip's old data and counts no chip.
  void NotBlank(const std::string &text) { Fail(text); }
  // The read-back every write ends with found the chip differing from what
  // it wrote at `address` (`why`: what the chip tells of it, "" when
  // nothing): the write fails with the address and the reason (message
  // line, ErrorFlag := 1), so that no chip is counted for it.  A write that
  // went blind ended "OK" on a chip whose protection refused every byte.
  void WriteDiffers(int address, const std::string &why);
  // A variant outside the form's table selects the placeholder row 0, which
  // names no pins: refused with "器件型号错误!" before anything is sent.
  bool KnownRow(int row);
};

// The reason a write's read-back gives when the chip's status register
// holds block-protect bits (those of `bpMask`): "" when it holds none.
std::string BlockProtectReason(uint8_t status, uint8_t bpMask);

// A serial line driven pin by pin.
struct PinWire {
  static void Set(int pin, bool high);
  static void High(int pin) { Set(pin, true); }
  static void Low(int pin) { Set(pin, false); }
  // Queues the input-port sample (CmdReadPort1 or CmdReadPort3).
  static void Sample(uint8_t portOpcode);
};

// The serial engine of "i2c24c.bit".
struct I2cEngine {
  static void Start();        // CmdI2cStart
  static void Ack();          // CmdI2cAck: one acknowledge clock
  static void Stop();         // lines 1 (SDA) low, 2 (SCL) high, 1 high
  static void Send(uint8_t b);  // CmdSerialOut
  static void Receive();      // CmdSerialIn: one byte joins the reply
  static void Setup();        // CmdSerialSetupA 8, CmdSerialSetupB 8
};

// The serial engine of "at25spi.bit".
struct SpiEngine {
  static void LineLow(int n);   // RegControlLine := n
  static void LineHigh(int n);  // RegControlLine := n + 0x80
  static void Select() { LineLow(4); }    // CS low
  static void Deselect() { LineHigh(4); }  // CS high
  static void Send(uint8_t b);  // CmdSerialOut
  static void Receive();        // CmdSerialIn
  static void Frame(std::initializer_list<uint8_t> bytes);  // CS low, bytes, CS high
};

}  // namespace kiv
