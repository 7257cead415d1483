// State the shell owns and every device form reads or writes: the data
// buffer, the selected device, and the few shell services a form calls.
// Qt-free, so device logic and tests can use it without widgets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/ToolchainEeprom.h"

namespace kiv {

// 0x1000002 bytes; the English edition uses the first 0x800002 of them.
constexpr uint32_t kDataBufferCapacity = 0x1000002;
extern uint8_t DataBuffer[kDataBufferCapacity];
uint32_t DataBufferSize();  // 0x1000002, or 0x800002 in the English edition
// The 32-bit (wrapping) sum of DataBuffer[0..end]; end is bounded by the buffer.
uint32_t BufferSum(uint32_t end);

// The selected device (selection dialog and dispatcher).
extern std::string DeviceParams;        // parameter string of the chosen line
extern std::string DeviceTitle;         // maker and device name of the chosen line
extern std::string SelectedDeviceName;  // device name only
extern std::string AlgorithmKey;
extern int DeviceVariant;
extern uint8_t ExpectedId[4];
extern uint8_t ReadId[4];

// TTypeDlg::GetParam: the decimal number after key (such as "vcc=") in
// DeviceParams, 0 when absent.
int GetParam(const char *key);

// What device forms call of the main window and the hex window.  The Qt shell
// installs its implementation; tests install a recording one.  Calls may come
// from an operation thread: implementations marshal to the GUI thread.
class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual void FileNew() = 0;            // TMainForm::FileNew: make sure the hex window exists
  virtual bool HexWindowExists() const = 0;
  virtual void SetEndAddress(uint32_t end) = 0;  // FileWin->EndAddress
  virtual uint32_t EndAddress() const = 0;
  virtual void UpdateView() = 0;         // TFileWin::UpdateView
  virtual void CountGoodChip() = 0;      // TMainForm::CountGoodChip (reads ErrorFlag)
  // FileWin->ViewStart: forms set it before UpdateView to bring an area into view.
  virtual void SetViewStart(uint32_t start) {}
  // FileWin->Checksum: the byte sum of DataBuffer[0..EndAddress] (what the last redraw showed).
  virtual uint32_t Checksum() const;
  // MainForm->FileName: the current buffer file ("noname.bin" after a new buffer).
  virtual std::string BufferFileName() const { return "noname.bin"; }
  // MainForm->FileName := name (a form that converted or chose the buffer file).
  virtual void SetBufferFileName(const std::string &name) {}
  // TMainForm::LoadBinFile on FileName (byte i kept when (i & laneMask) ==
  // laneValue); false when nothing was loaded (the user has seen why).
  virtual bool LoadBinFile(int laneMask, int laneValue) { return false; }
  // FileWin->ViewStart as it stands.
  virtual uint32_t ViewStart() const { return 0; }
  // TTypeDlg::MFRClick, the EPROM signature probe, from inside a running
  // operation (the forms' "读ID" buttons): the text of the selection
  // dialog's result box ("%02x,%02x"), empty when the probe did not run.
  virtual std::string SignatureProbe();
  // MainForm->LoadedEnd: the last buffer byte the last file load filled; -1
  // when no load told it.
  virtual int LastLoadedByte() const { return -1; }
};

// Brings a buffer area into view: ViewStart := start, then UpdateView (a form
// that read the data EEPROM shows it so).
void ShowBufferArea(uint32_t start);

// The buffer areas [begin, end) the current device form keeps in DataBuffer
// besides 0 .. EndAddress (the PIC data EEPROM at 0x4200, the AVR EEPROM
// after the flash): the hex save writes them too.  A form declares them in
// SetupDevice (DeviceForm::DeclareAreas); every new selection clears them.
void SetFormBufferAreas(std::vector<std::pair<uint32_t, uint32_t>> areas);
std::vector<std::pair<uint32_t, uint32_t>> FormBufferAreas();
// The buffer bytes that a read, a file load, a typed byte, a fill or a
// serial stamp put there since the buffer was last cleared (New, or a load's
// pre-fill).  A form's area that none of them reached, and that the end
// address does not cover, holds nothing the user read, loaded or typed: the
// hex save leaves it out.  [begin, end), bounded by the buffer.
void NoteBufferFilled(uint32_t begin, uint32_t end);
void ClearBufferFilled();
bool BufferFilledIn(uint32_t begin, uint32_t end);
// The selected device's data EEPROM as its toolchains lay it out in a HEX
// file (ToolchainEeprom.h): the HEX load and save map it.  A form declares it
// in SetupDevice (DeviceForm::DeclareEepromFile); every new selection clears
// it, so with no device or another family a HEX file keeps its addresses.
void SetFormEepromMap(const EepromHexMap &map);
EepromHexMap FormEepromMap();
// The default, used when no window is installed (tools, tests of device logic):
// it draws nothing and keeps only the end address (0xFFFF at first); the hex
// window counts as present, so operations are not refused.
void SetShellServices(ShellServices *s);  // not owned; nullptr restores the default
ShellServices &Shell();

}  // namespace kiv
