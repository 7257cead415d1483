#include "tools/IcTest.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/FileFormats.h"
#include "shell/Globals.h"

namespace kiv {

TICTestx *ICTestx = nullptr;

namespace {

const char *const kLibraries[3] = {"TTL74.LIB", "CMOS40.LIB", "CMOS45.LIB"};

// Compared steps whose three input bytes share one 256-byte reply.
constexpr int kStepsPerReply = 256 / 3;

// Every type's GND pin sits on socket pin 20.
constexpr int kGndPin = 20;
constexpr uint64_t PinBit(int pin) { return uint64_t{1} << (pin - 1); }

}  // namespace

TICTestx::TICTestx() : DeviceForm("TICTestx") {
  SetCaption("Test  IC (74,40,45)");
  SetMessageControl("Message");
  SetTypeControl("Number");
  SetConnectionErrorText(T("连接出错!", "Error!!!"));
  AddRadioGroup("RadioGroup1", T("选择类型", "Type"),
                {T("74xxx系列", "74xxx"), T("40xxx系列", "40xxx"), T("45xxx系列", "45xxx")}, 0)
      .onChange = [this] { Gr1OnClick(); };
  const char *volts[4][2] = {{"测试电压=5.0V", "Voltage=5.0V"},
                             {"测试电压=4.2V", "Voltage=4.2V"},
                             {"测试电压=3.3V", "Voltage=3.3V"},
                             {"测试电压=2.5V", "Voltage=2.5V"}};
  std::vector<std::string> items;
  for (auto &v : volts) items.push_back(T(v[0], v[1]));
  AddComboBox("ComboBox1", "", items, items[0]);
  AddListBox("ListBox1", T("选择型号：", "Model：")).onChange = [this] { LBox1OnClick(); };
  AddListBox("ListBox2", T("搜索结果:", "Result:"));
  AddReadOnlyEdit("Number", T("型号：", "Model："), "74xx00");
  AddReadOnlyEdit("Message", "", T("提示信息", "Info"));
  AddOperation("Test1", T("测 试", "Test"), [this] { Test1Click(); });
  AddOperation("Button1", T("自动探测型号", "Search"), [this] { Button1Click(); });
  AddExitButton(T("退出", "Exit"));
  Gr1OnClick();
}

void TICTestx::SetupDevice() {
  if (!ShowConnectionText()) return;  // nothing on the pins to reset
  Ep3->ResetPins();
  LoadBitstream("ictest.bit");
  Ep3->SetVpp(0);
  Ep3->SetVcc(5000);
  Ep3->ResetSocket();
  // The variant is the series: a line with another number is refused, as the
  // device forms refuse a variant outside their table (the series' library
  // name would be read past the table of three).
  if (DeviceVariant < 0 || DeviceVariant > 2) {
    Fail(NoSuchVariantText(DeviceVariant));
    return;
  }
  SetItemIndex("RadioGroup1", DeviceVariant);
  Gr1OnClick();
}

void TICTestx::Gr1OnClick() {
  const int item = ItemIndex("RadioGroup1");
  if (item < 0 || item > 2) return;
  series_ = item;
  LoadVectorLibrary(kLibraries[item]);
}

bool TICTestx::LoadVectorLibrary(const std::string &fileName) {
  std::vector<uint8_t> bytes;
  // The user's own libraries (their data folder) come before the examples of
  // the program folder.  One that cannot be read (missing, a folder of that
  // name, a FIFO, a symbolic link loop, no permission) counts as missing:
  // the next folder serves.  Without a home folder there is no user's folder
  // (never the current one).
  std::vector<std::string> folders;
  if (const std::string user = UserDataDir(); !user.empty()) folders.push_back(user);
  folders.push_back(AppDir());
  FileStatus st{FileError::CannotOpen, 0};
  for (const std::string &folder : folders) {
    st = ReadWholeFile(folder + fileName, bytes, ictest::kMaxLibraryBytes + 1);
    if (st.error != FileError::CannotOpen) break;
  }
  if (st.error == FileError::CannotOpen) {
    SetMessage(T("缺库文件", "Not find .lib file"));
    return false;
  }
  ictest::IcTestLibrary lib;
  const ictest::LibraryStatus ls =
      st.Ok() ? ictest::ReadIcTestLibrary(bytes, CurrentEdition(), lib)
              : ictest::LibraryStatus{ictest::LibraryError::TooBig, ictest::kMaxLibraryBytes};
  if (!ls.Ok()) {
    SetMessage(ictest::LibraryErrorMessage(ls, fileName));  // the old library stays
    return false;
  }
  lib_ = std::move(lib);
  std::vector<std::string> names;
  for (size_t i = 0; i < lib_.entries.size(); ++i) names.push_back(TypeName(static_cast<int>(i)));
  SetItems("ListBox1", names);
  return true;
}

std::string TICTestx::TypeName(int entry) const {
  return ictest::TypeName(series_, lib_.entries[entry].TypeNumber);
}

void TICTestx::LBox1OnClick() {
  const int i = ItemIndex("ListBox1");
  if (i < 0 || i >= static_cast<int>(lib_.entries.size())) return;
  SelectedEntry = i;
  SetText("Number", TypeName(i));
}

bool TICTestx::SelectVccPin(int pin) {
  SendSysCommand(SysSelectVccPin, pin);
  return true;
}

void TICTestx::SetTestVoltage() {
  const std::string t = Text("ComboBox1");
  const std::pair<const char *, int> levels[] = {
      {"5.0V", 5000}, {"4.2V", 4400}, {"3.3V", 3300}, {"2.5V", 2500}};  // "4.2V" is 4.4 V
  for (const auto &[suffix, mv] : levels) {
    if (t == std::string(T("测试电压=", "Voltage=")) + suffix) Ep3->SetVcc(mv);
  }
}

bool TICTestx::RunTest(int entry) {
  if (entry < 0 || entry >= static_cast<int>(lib_.entries.size())) return false;
  const ictest::IcTestEntry &e = lib_.entries[entry];
  if (e.StepCount == 0) return false;
  StepCounter = 0;

  // Steps are queued in order; the compared ones ask for the three input
  // ports, 85 to a 256-byte reply, and are checked in batches: the verdict is
  // the first mismatch.  (One USB exchange for each compared step, with the
  // test stopping at the first mismatch, made a search of a library take
  // minutes with the window frozen.)  The first compared step is checked at
  // once, so a chip of another type (another pinout) is found out before any
  // later step drives a strong low against one of its outputs.
  std::vector<const uint8_t *> compared;  // expected bytes of the queued compares
  size_t inReply = 0;
  bool good = true, first = true;
  auto check = [&]() {
    if (inReply || (!compared.empty() && RepliesDue() == 0)) QueueReply256();
    inReply = 0;
    if (compared.empty()) {
      FlushCommands();
      return;
    }
    ReadReplies(ReplyBuffer);
    for (size_t k = 0; k < compared.size() && good; ++k) {
      const uint8_t *s = compared[k];
      const uint8_t *r = ReplyBuffer + (k / kStepsPerReply) * 256 + (k % kStepsPerReply) * 3;
      good = (r[0] | 0xC0) == (s[6] | 0xC0) && r[1] == s[7] && r[2] == s[8];
    }
    compared.clear();
  };
  auto step = [&](int i, bool ignoreResult) {
    ++StepCounter;
    if (StepCounter % 16 == 0) SetMessage(std::to_string(StepCounter));
    uint8_t *s = lib_.Step(e.Offset, i);
    Ep3->WritePort(2, s[4]);
    Ep3->WritePort(1, s[5]);
    Ep3->WritePort(3, s[3]);
    WriteFpgaRegister(RegAddress0, 0xFF);
    if ((s[0] & 0xC0) || ignoreResult) {
      if (CommandLength > 0x8000) check();
      return;
    }
    s[6] |= 0xC0;
    PutCommand1(CmdReadPort4);
    PutCommand1(CmdReadPort3);
    PutCommand1(CmdReadPort2);
    compared.push_back(s);
    if (first) {
      first = false;
      check();
      return;
    }
    if (++inReply == kStepsPerReply) {
      QueueReply256();
      inReply = 0;
      if (RepliesDue() >= 4096 || CommandLength > 0x8000) check();
    }
  };
  for (int i = 0; i < e.StepCount && good; ++i) {
    const uint8_t *s = lib_.Step(e.Offset, i);
    if (s[0] & ictest::kRepeat) {
      const int r = s[4] * 256 + s[5];
      for (int k = 0; k < r; ++k) {
        step(i - 2, true);
        step(i - 1, true);
      }
    } else {
      step(i, false);
    }
  }
  check();
  if (!good) return false;
  SetMessage(std::to_string(e.StepCount));
  return true;
}

void TICTestx::Test1Click() {
  SetTestVoltage();
  Ep3->SetAllPins(true);
  Ep3->SelectGndPin(kGndPin);
  Ep3->SelectVppPin(0);
  SelectVccPin(0);
  if (SelectedEntry >= static_cast<int>(lib_.entries.size())) SelectedEntry = 0;
  // An empty library (a file whose first record is the end record) has no
  // entry 0 to test: the test fails without powering anything.
  if (lib_.entries.empty()) {
    Fail(T("坏!!!", "Bad!!!"));
    return;
  }
  const int vcc = lib_.entries[SelectedEntry].VccPin;
  // The supply leads are sensed before the type's VCC pin is powered: a chip
  // whose ground lead is out of contact took VCC with no ground (through
  // its inputs' protection diodes to the ports driven low).  Which other
  // pins a chip uses depends on its type; a lead of those out of contact
  // shows as a mismatch of the type's vectors.
  if (!ContactOk(kGndPin, PinBit(kGndPin) | PinBit(vcc))) return;
  Ep3->SelectVccPin(vcc);
  Ep3->WritePort(1, 0);
  Ep3->WritePort(2, 0);
  Ep3->WritePort(3, 0);
  Ep3->SelectVccPin(vcc);
  PutCommand1(CmdWait10ms);
  const bool passed = RunTest(SelectedEntry);
  // The supply read while the chip is still powered: an over-current
  // during the vectors (a chip shorted, or one seated the wrong way round
  // whose outputs still answered) fails the test whatever the vectors read.
  // (First written: no supply read before VCC went off, and such a chip was
  // "好!".)  The failed check has switched the supplies off and says why.
  if (!PowerOk()) {
    ErrorFlag = 1;
    Ep3->SetAllPins(true);
    return;
  }
  if (passed) {
    SetMessage(T("好!", "OK!"));
    Beep();
  } else {
    // A chip that fails its type's vectors fails the test (ErrorFlag), as a
    // failed verify does: with the verdict a message only, an empty socket
    // or a chip seated wrong ended the operation as a good one.
    Fail(T("坏!!!", "Bad!!!"));
  }
  Ep3->SelectVccPin(0);
  Ep3->SetAllPins(true);
}

void TICTestx::Button1Click() {
  // Each type's VCC pin (27, 28, 30, 32) gets the supply in turn, for a
  // chip of another size an I/O pin: the user confirms first that the socket
  // holds a logic chip seated with its ground on pin 20 (the search went
  // straight on to whatever the socket held).
  if (AskQuestion(T("搜索将依次给库中各型号的电源脚加电，请确认器件的地(GND)在第20脚。继续吗？",
                    "The search powers the VCC pin of every type in turn: is the chip seated with its GND on pin 20?"),
                  Buttons::YesNo) != Answer::Yes) {
    // Declined: nothing searched, and no earlier text ("缺库文件", a found
    // type) stands as this button's result.
    Refuse(T("已取消搜索", "Search cancelled"), false);
    return;
  }
  // The ground lead is sensed before any VCC pin is powered (the types'
  // VCC pins differ: the search powers each in turn).
  if (!ContactOk(kGndPin, PinBit(kGndPin))) return;
  SetTestVoltage();
  Ep3->SetAllPins(true);
  Ep3->SelectGndPin(kGndPin);
  Ep3->SelectVccPin(27);
  Ep3->WritePort(1, 0);
  Ep3->WritePort(2, 0);
  Ep3->WritePort(3, 0);
  SetItems("ListBox2", {});
  if (SelectedEntry >= static_cast<int>(lib_.entries.size())) SelectedEntry = 0;
  int matches = 0;
  int lastVcc = 0;
  // Every entry is searched: the last two types of a library were never
  // tested, and a chip of one of them was "查不到!".
  for (int i = 0; i < static_cast<int>(lib_.entries.size()); ++i) {
    const int vcc = lib_.entries[i].VccPin;
    if (vcc != lastVcc) {
      Ep3->SelectVccPin(0);
      Ep3->SelectVccPin(vcc);
      lastVcc = vcc;
    }
    if (!RunTest(i)) continue;
    // A type found through an over-current is none: the supply read while
    // its VCC pin is still powered, as the test reads it, ends the search.
    if (!PowerOk()) {
      ErrorFlag = 1;
      SetItems("ListBox2", {});
      SetText("Number", " ");
      Ep3->SetAllPins(true);
      return;
    }
    AddItem("ListBox2", TypeName(i));
    if (matches == 0) SetText("Number", TypeName(i));
    SelectedEntry = i;
    SetItemIndex("ListBox1", i);
    ++matches;
  }
  if (matches == 0) {
    // No type found is a failed search (an empty socket finds none).
    Fail(T("查不到!", "Not found!"));
    SetItems("ListBox2", {});
    SetText("Number", " ");
  } else if (matches == 1) {
    SetMessage(T("查找到了一个型号!", "Found out one"));
    Beep();
  } else {
    SetMessage(Format(T("查找到了%d个逻辑相同的型号", "Found %d similar device"), matches));
    Beep();
  }
  Ep3->SelectVccPin(0);
  Ep3->SetAllPins(true);
}

}  // namespace kiv
