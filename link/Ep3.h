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

// What a placement picture shows: the socket of the programmer model as the
// user sees it, the chip in it (or the adapter it sits in) with its lead 1
// marked, and the socket pins the selected row uses.  Forms make it from
// their row's data (DipPlacement, AdapterPlacement, then the row's pins).
struct PlacementView {
  int model = 0;
  std::string package;       // the caption under the picture: "DIP40", "PLCC44"
  int leads = 0;             // 0: nothing to draw
  // A chip in the socket itself: the socket pin under its lead 1, and the
  // pins its leads reach (bit p-1 for socket pin p).
  int pin1 = 0;
  uint64_t chipPins = 0;
  // A chip on an adapter: the socket pins the adapter's plug fills.
  uint64_t adapterPins = 0;
  // The row: its supply pins and the pins it drives or senses.
  int vccPin = 0, gndPin = 0, vppPin = 0;
  uint64_t usedPins = 0;

  bool OnAdapter() const { return pin1 == 0; }
  // Sets the row's pins (the contact mask as two words: pins 1-32, 33-48).
  PlacementView &Row(int vcc, int gnd, int vpp, uint64_t used);
  PlacementView &Row(int vcc, int gnd, int vpp, uint32_t maskLow, uint32_t maskHigh) {
    return Row(vcc, gnd, vpp, uint64_t{maskLow} | uint64_t{maskHigh} << 32);
  }
};

// The socket as the pictures draw it: rows from the lever end, pins 1..20
// down the left column and 21..40 up the right one; the 48-pin socket has
// four more rows at the lever end (rows -3..0: pins 45..48 on the left, 44..41
// on the right).  Column 0 is the left one.
struct SocketPlace {
  int column = 0;
  int row = 0;
};
SocketPlace PlaceOfSocketPin(int pin);
int SocketPinAt(int column, int row);  // 0 outside the socket
// The socket pins of model (40 or 48); true when its socket is mounted turned
// by 180 degrees (the models 310, 4150 and 4160).
int SocketPinsOf(int model);
bool SocketTurned(int model);

// A DIP of `leads` leads with lead 1 on socket pin pin1: down the left column
// from there, or, with lead 1 in the right column (the chip turned by 180
// degrees), up it.
PlacementView DipPlacement(int model, int leads, int pin1);
// A chip of `leads` leads on an adapter whose plug fills the whole socket.
PlacementView AdapterPlacement(int model, const std::string &package, int leads);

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
  // A stop asked outside the wait (RequestRunStop): the wait that is open
  // ends as its "终止" ends it.  Called on the thread that asked; nothing
  // when no wait is open.
  virtual void StopWait() {}
  // Edit4 of the connection form changed (contact bytes, model text...).
  virtual void ConnectionTextChanged(const std::string &text) {}
  // The placement form of the shell: a picture by name (drawn from view), or
  // the socket drawing.
  virtual void ShowPlacementPicture(const std::string &name, const PlacementView &view) {}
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

// A stop of the running auto asked from outside the mass-production wait (a
// device form's stop button, from any thread): the wait that is open ends as
// its "终止" ends it, and one that opens later ends at once, with no chip
// asked for.  The run ends there, as at the wait's own stop.  Every
// operation starts without one (ClearRunStop).
void RequestRunStop();
bool RunStopRequested();
void ClearRunStop();

// The open connection window follows Edit4 while a contact check or the load
// test runs (called on the thread that sets it; nullptr: none).
void SetConnectionTextListener(std::function<void(const std::string &)> listener);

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
// A failed TEp3::CheckPower (over-current) is remembered apart from ErrorFlag
// until the next operation starts: a later passing contact check, or a step
// that clears ErrorFlag, does not take it back, and no later step runs.
bool SupplyFailed();
void ClearSupplyFault();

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

  // Every socket lead let go, where a hand may touch the chip: the supplies
  // off (PowerOff), the 12 V switch open, no ground and no clock selected,
  // and every pin driver released (SysReleasePin), those the loaded design
  // drives among them.  The design itself, its registers, ports and the I/O
  // mode stay as they are; Design.h's LeadsNow/PutLeadsBack take and put
  // back what was driven.
  void ReleaseLeads();
  // The same with the supply levels kept, switched to no pin.
  void ReleasePins();
  // The ground, clock and 12 V pins selected last (0: none);
  // PutSelectionsBack selects them again as they were selected, no pin
  // driven with them.
  int GndSelection() const { return gndSel_; }
  int ClockSelection() const { return clockSel_; }
  int HvSelection() const { return hvSel_; }
  void PutSelectionsBack(int gnd, int clock, int hv);
  // The FPGA was configured again: every pin driver let go.
  void DriversReset();
  // A pin driver low never meets the VPP switch on its pin: the driver lets
  // go as the switch closes (with the pull-ups off, so the pin stays low),
  // a low asked for while the switch holds the pin waits, and the pin is
  // driven low again once the switch opens.  The load test loads the VPP
  // generator through low drivers on purpose and turns this off.
  void SetDriversYieldToVpp(bool on) { driversYield_ = on; }
  // The design just loaded: how its pin commands reach the socket.
  void NoteDesignLoaded(const std::string &name);
  // The socket pin a pin command's pin drives under the loaded design, and
  // the pin command that drives a socket pin.
  int SocketPinOf(int pin) const;
  int DesignPinOf(int socketPin) const;

 private:
  int gndSel_ = 0;
  int clockSel_ = 0;
  int hvSel_ = 0;
  // The VCC pin and the VPP pins selected last (bit n: pin n).
  int vccSel_ = 0;
  uint64_t vppSel_ = 0;
  uint64_t lowPins_ = 0;   // pins the link's drivers hold low
  uint64_t yielded_ = 0;   // VPP pins whose driver let go, to be driven low again
  bool pullUps_ = true;
  bool driversYield_ = true;
  bool sensing_ = false;
  bool plcc44Routing_ = false;  // the contact test's sense circuit has the pins
  bool Yields() const { return driversYield_ && !sensing_; }
  void PullUpsAround(const std::function<void()> &step);
  void LetPinsGo();  // ReleasePins but for the VPP and VCC switches
  // Pins whose driver a supply selection set (VCC and HV high, GND low).
  // ResetPins lets them go, so the next chip finds no old supply pin driven.
  uint64_t supplyPins_ = 0;
  void NoteSupplyPin(int pin);
};

extern TEp3 *Ep3;

// The self test and the load test drive the switches and drivers against
// each other on an empty socket on purpose: the drivers hold for their run.
struct DriversHoldAgainstVpp {
  DriversHoldAgainstVpp() {
    if (Ep3) Ep3->SetDriversYieldToVpp(false);
  }
  ~DriversHoldAgainstVpp() {
    if (Ep3) Ep3->SetDriversYieldToVpp(true);
  }
  DriversHoldAgainstVpp(const DriversHoldAgainstVpp &) = delete;
  DriversHoldAgainstVpp &operator=(const DriversHoldAgainstVpp &) = delete;
};

void SetPinLevel(bool high, int pin);
// VPP switched onto a pin the form held low (all pins low, a chip's EA or
// reset): the pin is raised first, so the switch never meets its driver low.
void RaiseAndSelectVpp(int pin);
void ControlLineHigh(int line);
void ControlLineLow(int line);
void AuxLineHigh(int line);
void AuxLineLow(int line);
// Sends the bitstream `name` to the FPGA (nothing on model 310 or while not
// connected).  False when the load failed: the file missing or holding no
// configuration data, "No FPGA!", or the older models' "Load bit status
// error!" (the load ends all the same); the message has been shown.
// A missing or unusable file on the older models ends the program only where
// the caller says so (the connection's design at start-up).
enum class BitstreamMissing { Refused, EndsProgram };
bool LoadBitstream(const char *name, BitstreamMissing missing = BitstreamMissing::Refused);
// Whether the last LoadBitstream failed: the design its caller asked for is
// not the one in the FPGA.  Its failure's text for a message line ("No
// FPGA!", "缺文件(bit)! name", "Load bit status error!"), empty when it
// loaded.  A load that succeeds (or finds the design in place) forgets it.
bool LastBitstreamLoadFailed();
std::string LastBitstreamLoadFailure();
void ForgetBitstreamLoadFailure();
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
// Contact checks that failed in front of the user (the empty-socket message,
// or the bad-pin picture cancelled), and the last one's text for the form's
// message line.
int ContactFailureCount();
std::string LastContactFailureText();
// While one lives on this thread, a mass-production check that finds no chip
// is no failure to tell: the wait between two chips polls the socket until
// the finished chip is out (its empty socket is what it waits for).
class ContactPolling {
 public:
  ContactPolling();
  ~ContactPolling();
  ContactPolling(const ContactPolling &) = delete;
  ContactPolling &operator=(const ContactPolling &) = delete;
};
// Every contact check asked for (TEp3::CheckContact), whatever it answered:
// the device frame tells by it whether a step checked the socket.
int ContactCheckCount();
// Every supply status check (TEp3::CheckPower), whatever it answered: the
// device frame checks the supplies after a step that powered the chip and
// never asked.
int PowerCheckCount();
// The socket's supplies as the forms switch them (outside the contact test,
// which switches its own): how often a supply was switched to a pin, and
// whether one is on a pin now.  The device frame tells by them whether a
// step drove the chip.
enum class SocketSupply { Vcc, Vpp, Hv };
void NoteSocketSupply(SocketSupply supply, int pin);
int SocketSupplySwitchCount();
// How often a supply level was set (TEp3::SetVcc, TEp3::SetVpp), whatever the
// level: a set-up that set none never came to its supplies.
int SupplyLevelSetCount();
void NoteSupplyLevelSet();
// A check made before a supply level is sent (TEp3::SetVcc, TEp3::SetVpp;
// the 12 V switch's level is VPP's), on the thread that installed it, the
// contact test's own reference level aside: it may throw, and then nothing
// of that level reaches the programmer.  The device frame judges a line's
// supply keys there (DeviceForm::JudgeLineSupply).  Returns the check it
// replaces (nullptr: none).
using SupplyLevelCheck = std::function<void(SocketSupply supply, int mv)>;
SupplyLevelCheck SetSupplyLevelCheck(SupplyLevelCheck check);
void CheckSupplyLevel(SocketSupply supply, int mv);
bool SocketSupplyOn();
void ShowPlacementPicture(const std::string &name, const PlacementView &view);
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
// bitstream, no model text, ErrorFlag and LastVpp 0, no supply fault.
void ResetLinkState();

// True on the models with a 48-pin socket (4580, 4590).
inline bool Has48Pins(int model) { return model == 4580 || model == 4590; }
// The models that sense pins through the FPGA's sense register.
inline bool SensesThroughRegister(int model) { return model == 4140 || model == 4150 || model == 4580; }
inline int TEp3::SocketPins() const { return Has48Pins(Model) ? 48 : 40; }

}  // namespace kiv
