// The programmer: connection and model, supplies and pin drivers, bitstream
// loading, over-current and contact checks, USB power test and self test.
//
// TEp3 is the logic of the connection form; it knows no widgets.  The Qt
// connection window (link/ui) shows Label1 and Edit4 through the texts kept
// here.  Everything the checks need of the shell (the mass-production and
// contact-check options, the bad-pin dialog, the mass-production wait, the
// placement picture, the operation runner) comes in through LinkUi, which
// the shell installs and tests script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

// What the link asks of the user interface.  The default implementation
// (installed when none is) answers as an unattended program would: options
// off, bad-pin dialog cancelled, no next chip.
class LinkUi {
 public:
  virtual ~LinkUi() = default;
  // Setting1.CheckBox3 ("量产方式") and Setting1.CheckBox4 ("检测引脚接触状态").
  virtual bool MassProduction() const = 0;
  virtual bool CheckPinContact() const = 0;
  // The bad-pin form, modal: badPins is the list ending with 0.  Returns
  // TShowBadPin::Result: 0 cancel, 2 ignore, 3 test again.
  virtual int ShowBadPins(const int *badPins) = 0;
  // The mass-production wait (AutoPro1) shown modally; returns its NextChip.
  virtual int WaitForNextChip(int refPin, int a, int b, uint64_t mask) = 0;
  // Edit4 of the connection form changed (contact bytes, model text...).
  virtual void ConnectionTextChanged(const std::string &text) {}
  // The placement form (Part of the shell): a picture by name, or the socket drawing.
  virtual void ShowPlacementPicture(const std::string &name) {}
  virtual int ShowSocketPlacement(int firstRow, int pinCount, int unused, int pin1Side) { return 0; }
  // The main window's power indication changed (USB power level 0..10).
  virtual void PowerLevelChanged(int level) {}
  // Runs job as the program's one operation, then finished on the same
  // thread (the shell runs both off the GUI thread); false, after telling the
  // user, while another operation runs.  Without a shell both run at once.
  virtual bool RunOperation(std::function<void()> job, std::function<void()> finished) {
    job();
    if (finished) finished();
    return true;
  }
};

void SetLinkUi(LinkUi *ui);  // not owned; nullptr restores the default
LinkUi &CurrentLinkUi();

// Shared state of the link.
extern int ErrorFlag;
extern int LastVpp;           // mV
extern int LastVcc;           // mV, the level of the last TEp3::SetVcc
extern uint8_t BitReverse[256];
extern int BadPins[68];
extern int UsbPowerLevel;
extern char ModelText[32];
extern int DriverVersion;
extern std::string LastBitstreamPath;
std::string OverCurrentText();

class TEp3 {
 public:
  TEp3();

  // Connection and model.
  int Connect();
  void ReadModelString();
  void Button1Click();  // system version into Edit4
  void typeClick() { ReadModelString(); }
  void Button2Click();  // USB load-current test

  int16_t Connected = 0;
  int Model = 0;
  // Pins of the programmer's ZIF socket: 48 on the models 4580 and 4590, 40
  // on the others.  A form whose chip needs pins 41..48 (the 44-pin adapter)
  // refuses the smaller socket.
  int SocketPins() const;
  std::string Label1 = "Kivdex";
  std::string Edit4;
  void SetEdit4(const std::string &text);

  // Supplies and pin drivers (millivolts, socket pins 1..48, 0 = none).
  void SetVpp(int mv);
  void SetVcc(int mv);
  int SelectVppPin(int pin);
  int SelectVccPin(int pin);
  void SelectGndPin(int pin);
  void SelectClockPin(int pin);
  int SelectHvPin(int pin);
  void ReleasePin(int pin);
  void PinHigh(uint8_t pin);
  void PinLow(uint8_t pin);
  void SetAllPins(bool high);
  int ReadPin(int pin);
  void PowerOff();
  void ResetPins();
  void ResetSocket();
  void SetIoMode(int v);
  void SetPinAttr(int pin, bool on);
  void SetPullUps(bool on);
  void SetTestEnable(bool on);
  void Delay(int ms) {}

  // Small port and engine helpers.
  void WritePort(int n, int v);
  int ReadPort(int n);
  void ShiftOut(int v, int bits);
  void ShiftIn(int bits);
  void StrobeBytes(int a, int b);

  // Calls kept for the device forms; they perform no I/O.
  void Prepare() {}
  void SendByte(int) {}
  int ReadByte() { return 0; }
  int ReadDataByte() { return 0; }
  int ReadStatusByte() { return 0; }
  void SetPageSize(int) {}
  void SetPageMode(int) {}
  void SetControlLines(int) {}
  int ConnectClock(int, int) { return 1; }
  void Close() {}

  // Over-current and socket-contact checks.
  int ReadPowerStatus();
  int CheckPower();
  int CheckContact(int refPin, int a, int b, uint64_t mask);
  int CheckContact(int refPin, uint64_t mask) { return CheckContact(refPin, 0, 0, mask); }
  void BeginContactTest();
  void EndContactTest();
  int WaitNextChip(int refPin, int a, int b, uint64_t mask);
  int WaitNextChip(int refPin, uint64_t mask) { return WaitNextChip(refPin, 0, 0, mask); }

  // USB power test and self test.
  int TestUsbPower();

 private:
  // Pins whose driver a supply selection set (VCC and HV high, GND low).
  // ResetPins lets them go, so the next chip finds no old supply pin driven.
  uint64_t supplyPins_ = 0;
  void NoteSupplyPin(int pin);
};

extern TEp3 *Ep3;

void SetPinLevel(bool high, int pin);
void ControlLineHigh(int line);
void ControlLineLow(int line);
void AuxLineHigh(int line);
void AuxLineLow(int line);
void LoadBitstream(const char *name);
// The programmer's bitstreams are read from BLib (models 4140, 4150, 4580) or
// BLib2 (4160, 4170, 4590) of the program folder, then of the user's data
// folder.  The simulated programmer takes the simulator's own stand-ins from
// the program folder's "simulator" folder instead; they never sit in a BLib or
// BLib2, and their data open with this mark (then the design name), by which
// the loader refuses them for a real programmer.
inline constexpr char kStandInBitstreamMark[] = "\xFFKIVSIM";
inline constexpr const char *kStandInBitstreamFolder = "simulator/";
// The folders LoadBitstream reads name from on the current port and model, in
// the order it tries them.
std::vector<std::string> BitstreamFolders();
void ShowPlacementPicture(const std::string &name);
int ShowSocketPlacement(int firstRow, int pinCount, int unused, int pin1Side);

// The connection (on Linux libusb stands where the kernel driver stood).
int CheckDriverVersion();    // 0 libusb usable, 1 not
void InstallDriver();        // tells how to install the udev rule
std::string UdevInstructions();
int OpenUsbDevice();         // 1 attached within 10 s, 0 not
// The model number of a model text ("kiv4150+" -> 4160), 0 for no match.
int ModelFromText(const char *text);
// The models that load from BLib2 and run the start-up checks (4160, 4170, 4590).
bool IsNewerModel(int model);
// Forgets the link's state between test cases: empty queue, no remembered
// bitstream, no model text, ErrorFlag and LastVpp 0.
void ResetLinkState();

// True on the models with a 48-pin socket (4580, 4590).
inline bool Has48Pins(int model) { return model == 4580 || model == 4590; }
// The models that sense pins through the FPGA's sense register.
inline bool SensesThroughRegister(int model) { return model == 4140 || model == 4150 || model == 4580; }
inline int TEp3::SocketPins() const { return Has48Pins(Model) ? 48 : 40; }

}  // namespace kiv
