// A failed supply check stops its step, in every family skeleton: the step
// ends with ErrorFlag 1 and the over-current message, VPP and VCC off (the
// hazard log, asserted empty whole, catches VPP left on a chip without VCC),
// no status read after the failed one (nothing powered again), no "OK" or
// end text on the message line and no good chip counted.  Steps that make no
// check run to their end while the status reads fail.  The contact check is
// on, as the program's settings have it, and each step runs on the
// operation's worker thread, as in the program.
//
// The high-voltage erase, lock, security and configuration steps each fail
// at their own check: the rows marked atVpp let the status reads before it
// pass (the prologue's, the signature read's) and fail the first one taken
// with the high voltage on.
//
// The simulated programmer answers the status read (SysGetStatus) with
// both bits clear from a given read on, as it does on an over-current.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/logic/Ami22cv10.h"
#include "devices/logic/Gal.h"
#include "devices/logic/PalceGal.h"
#include "devices/logic/PldForm.h"
#include "app/SimSocket.h"
#include "devices/logic/P22v10.h"
#include "devices/mcu-8051/At89c51.h"
#include "devices/mcu-8051/At89c5xwd.h"
#include "devices/mcu-8051/At89s5x.h"
#include "devices/mcu-8051/At89s8253.h"
#include "devices/mcu-8051/At89x8252.h"
#include "devices/mcu-8051/Icp89lpc.h"
#include "devices/mcu-8051/P2051.h"
#include "devices/mcu-8051/Phi87c591.h"
#include "devices/mcu-8051/Spi51phi.h"
#include "devices/mcu-8051/W79e82x.h"
#include "devices/mcu-avr/At90s8515.h"
#include "devices/mcu-avr/Atiny13.h"
#include "devices/mcu-avr/Atiny2.h"
#include "devices/mcu-avr/Atmega.h"
#include "devices/mcu-other/Cr80.h"
#include "devices/mcu-other/Em78.h"
#include "devices/mcu-other/HoltekOtp.h"
#include "devices/mcu-other/OtpImage.h"
#include "devices/mcu-pic/Mdt2000.h"
#include "devices/mcu-pic/P12f6xx.h"
#include "devices/mcu-pic/P16c54.h"
#include "devices/mcu-pic/P16c6x.h"
#include "devices/mcu-pic/P16c8x.h"
#include "devices/mcu-pic/P16f628a.h"
#include "devices/mcu-pic/P16f87x.h"
#include "devices/mcu-pic/P16f87xa.h"
#include "devices/mcu-pic/P16fEEx.h"
#include "devices/mcu-pic/P17c4x.h"
#include "devices/mcu-pic/P18fxx2.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/F640.h"
#include "devices/memory-parallel/FirmwareHub.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/P27.h"
#include "devices/memory-parallel/P29f640.h"
#include "devices/memory-parallel/Pi28f.h"
#include "link/Checks.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "shell/Operation.h"
#include "sim/chips/Ami22cv10.h"
#include "sim/chips/AvrParallel.h"
#include "sim/chips/Cr80Otp.h"
#include "sim/chips/Em78Otp.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/Flash28FBlock.h"
#include "sim/chips/Gal.h"
#include "sim/chips/HoltekOtp.h"
#include "sim/chips/JedecFlash.h"
#include "sim/chips/P89c51rx2Boot.h"
#include "sim/chips/P89lpc9xx.h"
#include "sim/chips/Palce16v8.h"
#include "sim/chips/Parallel8051.h"
#include "sim/chips/Pic17.h"
#include "sim/chips/Pic18.h"
#include "sim/chips/PicMidrange.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/link/ScriptedLinkUi.h"

namespace failed_supply_test {

using kiv::DeviceForm;
using kiv::test::SerialRig;

namespace {

// A step of a skeleton: the form on its line with a chip in the socket, the
// button, and how many status reads pass before the fault.
struct StepCase {
  const char *name;
  int model;
  std::function<std::unique_ptr<sim::ChipModel>()> chip;
  std::function<DeviceForm &(SerialRig &)> open;  // sets up the form, fills the buffer
  const char *op;
  int goodReads;  // status reads that pass before the fault
  bool checked;   // false: the step makes no check and runs to its end
  bool contact = true;  // false: an empty socket, run with the contact check off
  bool atVpp = false;   // the fault at the first status read with VPP on after goodReads
  // Where a later check would take the same read: true when the chip shows
  // that the step stopped before its pulses.
  std::function<bool(sim::ChipModel &)> untouched = {};
};
std::ostream &operator<<(std::ostream &o, const StepCase &c) { return o << c.name; }

template <class F>
std::function<DeviceForm &(SerialRig &)> Line(const char *line, const char *title = "TEST: device",
                                              std::vector<uint8_t> id = {}) {
  return [line, title, id](SerialRig &r) -> DeviceForm & {
    kiv::DeviceTitle = title;
    for (int k = 0; k < 4; ++k) kiv::ExpectedId[k] = k < int(id.size()) ? id[size_t(k)] : 0;
    std::memset(kiv::DataBuffer, 0x5A, 0x10000);
    kiv::PldWindowDefaultState() = {};
    return r.Open<F>(line);
  };
}
// The same line with boxes ticked (the lock step of an auto run).
template <class F>
std::function<DeviceForm &(SerialRig &)> Ticked(const char *line, std::vector<const char *> boxes) {
  return [line, boxes](SerialRig &r) -> DeviceForm & {
    DeviceForm &f = Line<F>(line)(r);
    for (const char *b : boxes) f.SetChecked(b, true);
    return f;
  };
}

// The same line with a radio group's item chosen (and boxes ticked).
template <class F>
std::function<DeviceForm &(SerialRig &)> Item(const char *line, const char *group, int item,
                                              std::vector<const char *> boxes = {}) {
  return [line, group, item, boxes](SerialRig &r) -> DeviceForm & {
    DeviceForm &f = Ticked<F>(line, boxes)(r);
    f.SetItemIndex(group, item);
    return f;
  };
}
// The Holtek form writes OTP images only: one of blank words.
std::function<DeviceForm &(SerialRig &)> HoltekImage() {
  return [](SerialRig &r) -> DeviceForm & {
    DeviceForm &f = Line<kiv::THoltekOTP1>("HTOTP 1 fla=1024 gnd=10 vcc=5000")(r);
    const auto image = kiv::WriteOtpImage(std::vector<uint8_t>(0x800, 0), std::vector<uint8_t>(64, 0));
    std::copy(image.begin(), image.end(), kiv::DataBuffer);
    r.shell.loadedEnd = int(image.size()) - 1;
    return f;
  };
}

// The blank chip the program's simulated socket seats for a device name
// (for lines whose part model depends on the line, with its parameters).
std::function<std::unique_ptr<sim::ChipModel>()> Seated(const char *name, const char *params = "") {
  return [name, params] {
    kiv::DeviceParams = params;
    return kiv::MakeSimulatedChip(name);
  };
}

std::function<std::unique_ptr<sim::ChipModel>()> P8051(const char *type) {
  return [type] { return std::make_unique<sim::Parallel8051>(type, sim::Parallel8051::Package::Dip40); };
}
template <class C, class... A>
std::function<std::unique_ptr<sim::ChipModel>()> Chip(A... a) {
  return [a...] { return std::make_unique<C>(a...); };
}
std::function<std::unique_ptr<sim::ChipModel>()> Avr(const char *type, sim::AvrPackage p = sim::AvrPackage::Dip) {
  return [type, p] { return std::make_unique<sim::AvrParallel>(type, p); };
}

const char *const kWd = "P89C5WD 7 fla=20480";
const char *const kF877a = "PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40";
const char *const kF452 = "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40";
const char *const kC44 = "P17C4X 1 fla=8192 pm=2 pkg=40";

const char *const kF640 = "F640 1 #89 00 CD 88 mem=7 dly=6 oth=6 vcc=3300";
const char *const kLv160 = "P29F640 6 #01 00 C4 22 mem=5 dly=250 cm3=3 prt=1 msk=7 vcc=3300";
const char *const kF016 = "P29F640 8 #01 AD 00 00 mem=5 dly=320 cm3=3 prt=2 msk=7 vcc=5000";

// A high-voltage step failing at its own check: the first status read with
// VPP on after goodReads reads.
StepCase Hv(const char *name, int model, std::function<std::unique_ptr<sim::ChipModel>()> chip,
            std::function<DeviceForm &(SerialRig &)> open, const char *op, int goodReads) {
  return {name, model, std::move(chip), std::move(open), op, goodReads, true, true, true};
}

std::vector<StepCase> Cases() {
  using namespace kiv;
  const auto em78 = [] { return std::make_unique<sim::Em78Otp>(*sim::FindEm78Part("EM78P456")); };
  const auto cr80 = [] { return std::make_unique<sim::Cr80Otp>(*sim::FindCr80Part("CR80P100")); };
  const auto jedec = [](const char *part) {
    return [part] { return std::make_unique<sim::JedecFlash>(*sim::FindJedecFlashPart(part)); };
  };
  const auto holtek = [] { return std::make_unique<sim::HoltekOtp>("HT", 0x400u, sim::HoltekPins::Std()); };
  return {
      // 8051 frame (AT89C51: every step checks after VPP).
      {"AT89C51_write", 4150, P8051("AT89C51"), Line<TAt89c5x>("AT89C51 1"), "Write", 0, true},
      {"AT89C51_erase", 4150, P8051("AT89C51"), Line<TAt89c5x>("AT89C51 1"), "Erase", 0, true},
      {"AT89C51_lock", 4150, P8051("AT89C51"), Line<TAt89c5x>("AT89C51 1"), "Secrity", 1, true},
      // AT89LS8252: the second lock code's check fails.
      {"AT89LS8252_lock", 4150, P8051("AT89LS8252"), Item<TAt89x8252x>("AT89X8252 1", "RadioGroup1", 2), "Secrity", 1,
       true},
      // Its auto run with the third lock mode: the fault at the lock step's
      // first check (after the erase, blank, write and verify checks), so
      // the next lock code must not be pulsed.
      {"AT89LS8252_auto_lock", 4150, P8051("AT89LS8252"),
       Item<TAt89x8252x>("AT89X8252 1", "RadioGroup1", 2, {"CheckBox5"}), "Button1", 6, true},
      // AT8xC5xWD: erase and lock checked once VPP is on (added); the blank
      // check makes no check of its own and gets the frame's after it.
      {"AT89C55WD_erase", 4150, P8051("AT89C55WD"), Line<TAt89c5xwd>(kWd), "Erase", 0, true},
      {"AT89C55WD_lock", 4150, P8051("AT89C55WD"), Line<TAt89c5xwd>(kWd), "Secrity", 0, true},
      {"AT89C55WD_write", 4150, P8051("AT89C55WD"), Line<TAt89c5xwd>(kWd), "Write", 0, true},
      {"AT89C55WD_blank_unchecked", 4150, P8051("AT89C55WD"), Line<TAt89c5xwd>(kWd), "Blank", 0, false},
      // AT89S5x: lock pulses checked (added).
      {"AT89S52_lock", 4150, P8051("AT89S52"), Line<TAt89s5x1>("AT89S5X 2"), "Secrity", 1, true},
      // 87C591 (OTP): security pulses checked (added).
      {"P87C591_lock", 4590,
       [] { return std::make_unique<sim::Parallel8051>("87C591", sim::Parallel8051::Package::Plcc44); },
       Line<TPhi87c591x>("P87C591 1", "PHILIPS: P87C591 *P44"), "Secrity", 0, true},
      // ICP (P89LPC932): erase and write.
      {"P89LPC932_erase", 4150, Chip<sim::P89lpc9xx>("P89LPC932"),
       Line<TP89lpc932>("P89LPC9XX 1 vcc=3300 len=8192 sec=64", "PHILIPS: P89LPC9xx", {0x15, 0xDD, 0x08, 0xFF}),
       "Erase", 0, true},
      {"P89LPC932_write", 4150, Chip<sim::P89lpc9xx>("P89LPC932"),
       Line<TP89lpc932>("P89LPC9XX 1 vcc=3300 len=8192 sec=64", "PHILIPS: P89LPC9xx", {0x15, 0xDD, 0x08, 0xFF}),
       "Write", 0, true},
      // Boot loader (P89C51RB2 over its UART).
      {"P89C51RB2_boot_erase", 4150, Chip<sim::P89c51rx2Boot>("P89C51RB2"),
       Line<TSPI51phi1>("SPI_P51 1 vcc=5000 len=16384", "PHILIPS: P89C51RB2", {0x15, 0xC2, 0xFF, 0xFF}), "Erase",
       0, true},
      {"P89C51RB2_boot_write", 4150, Chip<sim::P89c51rx2Boot>("P89C51RB2"),
       Line<TSPI51phi1>("SPI_P51 1 vcc=5000 len=16384", "PHILIPS: P89C51RB2", {0x15, 0xC2, 0xFF, 0xFF}), "Write",
       0, true},
      // PIC mid-range, PIC18, PIC17.
      {"PIC16F877A_write", 4590, Chip<sim::PicMidrange>(sim::PicMidrangeSpec::F877A()), Line<TP16f87xa1>(kF877a),
       "Write", 0, true},
      {"PIC16F877A_erase", 4590, Chip<sim::PicMidrange>(sim::PicMidrangeSpec::F877A()), Line<TP16f87xa1>(kF877a),
       "Erase", 0, true},
      {"PIC18F452_write", 4590, Chip<sim::Pic18>(sim::Pic18Spec::F452()), Line<TP18fxx2>(kF452), "Write", 0, true},
      {"PIC18F452_erase", 4590, Chip<sim::Pic18>(sim::Pic18Spec::F452()), Line<TP18fxx2>(kF452), "Erase", 0, true},
      {"PIC17C44_config", 4590, Chip<sim::Pic17>(), Line<TP17c4x>(kC44), "WtConfig", 0, true},
      {"PIC17C44_write", 4590, Chip<sim::Pic17>(), Line<TP17c4x>(kC44), "Write", 0, true},
      // AVR parallel, SPI, high-voltage serial.
      {"AT90S8515_write", 4150, Avr("AT90S8515"), Line<TAt90s8515x>("AT90S8515 2"), "Write", 0, true},
      {"AT90S8515_erase", 4150, Avr("AT90S8515"), Line<TAt90s8515x>("AT90S8515 2"), "Erase", 0, true},
      {"AT90S8515_lock", 4150, Avr("AT90S8515"), Line<TAt90s8515x>("AT90S8515 2"), "Secrity", 0, true},
      {"ATtiny26_spi_write", 4150, Avr("ATtiny26"), Line<TAtiny2x>("ATTINY2X 1 pkg=20"), "Write", 0, true},
      {"ATtiny13_hvsp_write", 4150, Avr("ATtiny13", sim::AvrPackage::HvspSeat), Line<TAtiny13x>("ATTINY13 1"),
       "Write", 0, true},
      {"ATtiny13_hvsp_erase", 4150, Avr("ATtiny13", sim::AvrPackage::HvspSeat), Line<TAtiny13x>("ATTINY13 1"),
       "Erase", 0, true},
      // EM78, Holtek, CR80 (OTP).
      {"EM78P456_write", 4590, em78, Line<TEm78p156>("EMC78P156E 3"), "Write", 0, true},
      {"HT_write", 4590, holtek, HoltekImage(), "Write", 0, true},
      {"CR80P100_write", 4590, cr80, Line<TCr80px00x>("CR80PX00 1"), "Write", 0, true},
      // PLD: GAL, PALCE, 22CV10 (erase and security pulses).
      {"GAL16V8_erase", 4590, Chip<sim::GalChip>(sim::GalChip::Type::Gal16V8), Line<TGALx>("GAL 1"), "Erase", 0,
       true},
      {"GAL16V8_security", 4590, Chip<sim::GalChip>(sim::GalChip::Type::Gal16V8), Line<TGALx>("GAL 1"), "Secrity",
       0, true},
      {"PALCE16V8_erase", 4590, Chip<sim::Palce16v8Chip>(), Line<TPalceGALx>("PALCEGAL 1"), "Erase", 0, true},
      {"PALCE16V8_security", 4590, Chip<sim::Palce16v8Chip>(), Line<TPalceGALx>("PALCEGAL 1"), "Secrity", 0, true},
      {"22CV10_erase", 4590, Chip<sim::Ami22cv10Chip>(), Line<TAmi22cv10x>("AMI22CV10 2"), "Erase", 0, true},
      {"22CV10_security", 4590, Chip<sim::Ami22cv10Chip>(), Line<TAmi22cv10x>("AMI22CV10 2"), "Secrity", 0, true},
      // Memories: EPROM write, JEDEC flash 12 V unprotect.
      {"M27C256B_write", 4150, Chip<sim::Eprom27>("M27C256B"), Line<TP27x>("P27 13"), "Write", 0, true},
      {"Am29F040B_unprotect", 4150, jedec("Am29F040B"), Line<TP29fxxx>("P29F 5"), "UnProtectChip", 0, true},
      {"Am29F010B_unprotect_upr2", 4150, jedec("Am29F010B"), Line<TAMD29f040x>("AMD29f040 3 upr=2 vcc=5000"),
       "UnProtectChip", 0, true},
      // No model of the V29C51004: the protect runs on an empty socket.
      {"V29C51004_protect_empty_socket", 4150, [] { return std::unique_ptr<sim::ChipModel>(); },
       Line<Tv29c51004x>("V29C51004 4 vcc=5000"), "Protect", 0, true, false},
      {"Am29F010B_erase", 4150, jedec("Am29F010B"), Line<TAMD29f040x>("AMD29f040 3 vcc=5000"), "Erase", 0, true},
      // High-voltage steps at their own check (the reads before it pass).
      // PIC: the erase of each area by mode, the chip erase, the bulk erases,
      // the PIC18 erase, the 16C5x configuration word, the MDT entries.
      Hv("PIC16F84_erase_code", 4590, Seated("PIC16F84"), Item<TP16c8x>("P16C84 5", "RadioGroup2", 0), "Erase", 1),
      Hv("PIC16F877_erase_code", 4590, Seated("PIC16F877"),
         Item<TP16f87x>("P16F87X 8 #09 a0 00 00", "RadioGroup2", 0), "Erase", 1),
      Hv("PIC16F877_EE_erase_code", 4590, Seated("PIC16F877"),
         Item<TP16fEEx>("PIC16FEE 8 #09 a0 00 00 fla=8192 ee=256 dly=4 cfg=0 pkg=40", "RadioGroup2", 0), "Erase", 1),
      Hv("PIC16C74A_write", 4590, Chip<sim::PicMidrange>(sim::PicMidrangeSpec::C74A()), Line<TP16c6x>("P16C61 6"),
         "Write", 0),
      Hv("PIC16F877A_chip_erase", 4590, Seated("PIC16F877A"), Line<TP16f87xa1>(kF877a), "Erase", 1),
      Hv("PIC16F628A_bulk_erase", 4590, Seated("PIC16F628A"),
         Item<TP16f628a1>("P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18", "RadioGroup2", 2), "Erase", 1),
      Hv("PIC16F630_bulk_erase", 4590, Seated("PIC16F630"),
         Line<TP16f630x>("PIC16F630 9 #10 c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=14"), "Erase", 2),
      Hv("PIC18F452_erase_own_check", 4590, Chip<sim::Pic18>(sim::Pic18Spec::F452()), Line<TP18fxx2>(kF452), "Erase", 1),
      Hv("PIC16C54_config", 4590, Seated("PIC16C54"), Line<TP16c54x>("P16C54 1 vcc=5000 vpp=13000"), "WtConfig", 0),
      Hv("MDT2005_blank", 4590, Seated("MDT2005"), Line<TMdt20xx>("MDT2000 1"), "Blank", 0),
      Hv("MDT2051_blank", 4590, Seated("MDT2051"), Line<TMdt2051x>("MDT2051 1"), "Blank", 0),
      // 8051: locks, erases, configuration.
      Hv("AT89S8253_lock", 4150, P8051("AT89S8253"), Line<TAt89s8253x>("AT89S8253 1"), "Secrity", 0),
      Hv("AT89S52_erase_second_pulse", 4150, P8051("AT89S52"), Line<TAt89s5x1>("AT89S5X 2"), "Erase", 2),
      Hv("W79E824_erase", 4150, Seated("W79E824"), Line<TW79e82x1>("W79E82X 2 len=4096 vcc=5000 ee=256"), "Erase", 0),
      Hv("W79E824_config", 4150, Seated("W79E824"), Line<TW79e82x1>("W79E82X 2 len=4096 vcc=5000 ee=256"), "Config",
         0),
      Hv("AT89C2051_lock", 4150, Seated("AT89C2051"), Line<TP2051x>("P2051 2 #1e 21 ff ff"), "Secrity", 0),
      // CR80, 22V10, the ATmega162's extended fuse byte.
      Hv("CR80P100_config", 4590, cr80, Line<TCr80px00x>("CR80PX00 1"), "WtConfig", 0),
      Hv("CR80P100_security", 4590, cr80, Line<TCr80px00x>("CR80PX00 1"), "Security", 0),
      Hv("CR80P100_otp_row", 4590, cr80, Line<TCr80px00x>("CR80PX00 1"), "WrOTProw", 0),
      Hv("GAL22V10_erase", 4590, Seated("GAL22V10"), Line<TP22V10x>("P22V10 1"), "Erase", 0),
      Hv("GAL22V10_security", 4590, Seated("GAL22V10"), Line<TP22V10x>("P22V10 1"), "Secrity", 0),
      Hv("ATmega162_extended_fuse", 4150, Avr("ATmega162"), Line<TAtmega162x>("ATMEGA162 2"), "WtFuse", 2),
      // Memories: 14 V EPROM erase, block erases and locks, sector protect.
      Hv("W27E512_erase", 4150, Seated("W27E512"), Line<TPW27x>("PW27 1"), "Erase", 0),
      Hv("28F640C3B_erase", 4590, Seated("28F640C3B"), Line<TF640x>(kF640), "Erase", 0),
      Hv("28F640C3B_lock", 4590, Seated("28F640C3B"), Line<TF640x>(kF640), "Button2", 0),
      Hv("28F640C3B_protection", 4590, Seated("28F640C3B"), Line<TF640x>(kF640), "Button6", 0),
      Hv("82802AB_erase", 4590, Seated("82802AB"), Line<TI82802ax>("I82802 2 #89 AD 00 00"), "Erase", 0),
      // Each block is checked after its erase as well: no block erased.
      [] {
        StepCase c = Hv("28F001BX_erase", 4150, Seated("28F001BX-T"), Line<TPi28f001x>("PI28F001 1 #89 94 00 00"),
                        "Erase", 0);
        c.untouched = [](sim::ChipModel &chip) {
          return dynamic_cast<sim::Flash28FBlock &>(chip).ErasedBlocks().empty();
        };
        return c;
      }(),
      Hv("AM29LV160DT_protect_hv", 4590, Seated("AM29LV160DT", kLv160), Line<TP29f640x>(kLv160), "Protect", 0),
      Hv("AM29F016D_protect_pulse", 4590, Seated("AM29F016D", kF016), Line<TP29f640x>(kF016), "Protect", 0),
  };
}

// The texts a step ends with when it succeeds.
bool IsSuccessText(const std::string &m) {
  static const char *const kOk[] = {"OK", "end", "End", "结束", "正常结束", "Achieved!", "Blank OK", "OK "};
  for (const char *t : kOk)
    if (m == t) return true;
  return false;
}

class FailedSupply : public ::testing::TestWithParam<StepCase> {
 protected:
  void SetUp() override {
    kiv::SetEdition(kiv::Edition::Chinese);
    SerialRig::endCheck = kiv::test::ExpectNoHazards;
  }
  void TearDown() override { kiv::PldWindowDefaultState() = {}; }
  kiv::ScriptedMessages messages;
};

TEST_P(FailedSupply, StopsTheStepOrRunsAnUncheckedOneToItsEnd) {
  const StepCase &c = GetParam();
  SerialRig rig(c.model, c.chip(), KIVDEX_TEST_APPDIR);
  ScriptedLinkUi ui;
  ui.checkPinContact = c.contact;
  DeviceForm &form = c.open(rig);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  int reads = 0, failedAt = 0;
  rig.sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &p, uint8_t *status) {
    ++reads;
    const bool vpp = p.Socket().vppPins != 0 || p.Socket().hvPin != 0;
    if (failedAt == 0 && reads > c.goodReads && (vpp || !c.atVpp)) failedAt = reads;
    if (failedAt) status[0] = status[1] = 0;
  };
  messages.Clear();
  kiv::SetThreadedOperations(true);
  ASSERT_TRUE(form.Click(c.op));
  kiv::WaitForOperation();
  kiv::SetThreadedOperations(false);
  rig.sim->InjectedFaults().statusHook = nullptr;
  SCOPED_TRACE(form.Message());
  if (!c.checked) {
    // The step runs to its end; the frame's one status read after it fails
    // the step.
    EXPECT_EQ(reads, 1) << "the step reads the supply status";
    EXPECT_EQ(kiv::ErrorFlag, 1) << form.Message();
    EXPECT_EQ(form.Message(), kiv::OverCurrentText().substr(0, kiv::OverCurrentText().find('\n')));
    return;
  }
  if (c.atVpp) {
    EXPECT_GT(failedAt, c.goodReads) << "no check with VPP on after the " << c.goodReads << " reads before the step's own";
  } else {
    EXPECT_EQ(failedAt, c.goodReads + 1) << "no check reached";
  }
  EXPECT_EQ(reads, failedAt) << "a status read after the failed one";
  if (c.untouched) {
    EXPECT_TRUE(c.untouched(rig.Chip())) << "the step went on past its check";
  }
  EXPECT_EQ(kiv::ErrorFlag, 1);
  const auto shown = messages.Messages();
  EXPECT_NE(std::find(shown.begin(), shown.end(), kiv::OverCurrentText()), shown.end())
      << ::testing::PrintToString(shown);
  EXPECT_FALSE(IsSuccessText(form.Message())) << form.Message();
  EXPECT_EQ(rig.shell.goodChips, 0);
}

INSTANTIATE_TEST_SUITE_P(Skeletons, FailedSupply, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace failed_supply_test
