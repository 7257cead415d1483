#include "devices/memory-serial/Spi25.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

std::vector<uint8_t> Spi25Addressing::Command(uint8_t op, uint32_t a) const {
  if (threeBytes)
    return {op, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  if (length <= 256) return {op, static_cast<uint8_t>(a)};
  if (length == 512) return {static_cast<uint8_t>(op + ((a & 0x100) ? 0x08 : 0)), static_cast<uint8_t>(a)};
  if (length > 512) return {op, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  return {};
}

namespace {

constexpr uint64_t kDip8Pins = 0xFF0000;  // socket pins 17..24

std::vector<TSerialSocketRow> SpiTable(SpiKind kind) {
  const TSerialSocketRow exitRow{"Exit", 0, 0, 0, 0, 0, 0};
  switch (kind) {
    case SpiKind::At25:
      return {exitRow, {"1: DIP8", 24, 20, 0, 0, 0, kDip8Pins}, {"2: DIP14", 24, 20, 0, 0, 0, 0}};
    case SpiKind::Actrans:
      return {exitRow,
              {"1: DIP8", 24, 20, 0, 0xC7, 0x90, kDip8Pins},
              {"2: DIP8", 24, 20, 0, 0x62, 0x90, kDip8Pins},
              {IsEnglish() ? "2: DIP14" : "x: DIP14", 24, 20, 0, 0, 0, 0}};
    case SpiKind::Sst25:
      // The ID read of these rows sends 0x90 as the Actrans rows do.
      return {exitRow, {"1: DIP8", 24, 20, 0, 0, 0x90, kDip8Pins}, {"x: DIP14", 24, 20, 0, 0, 0x90, 0}};
  }
  return {exitRow};
}

const char *const kCaption[] = {"At25spi1", "Actrans25x", "Sst25xxx"};

}  // namespace

SpiForm::SpiForm(const char *formClass, SpiKind kind)
    : SerialForm(formClass), kind_(kind), table_(SpiTable(kind)) {
  const bool at25 = kind == SpiKind::At25, sst = kind == SpiKind::Sst25;
  SetCaption(kCaption[static_cast<int>(kind)]);
  SetConnectionErrorText("通讯失败!");
  AddOperation("Read1", at25 ? T("读程序", "Read") : T("读", "Read"), [this] { ReadRom(); });
  AddOperation("Write", at25 ? T("写程序", "Programe") : T("写", "Programe"), [this] { WriteClick(); });
  AddOperation("Verify", T("校 对", "Verify"), [this] { VerifyClick(); });
  if (!at25) {
    AddOperation("Erase", T("擦除", "Erase"), [this] { EraseClick(); });
    AddOperation("Blank", T("检查空", "Blank"), [this] { BlankClick(); });
  }
  AddOperation("Button2", at25 ? T("写Status", "Pro Status") : T("写Status", "Pro Sta"),
               [this] { WriteStatusClick(); })
      .enabled = !sst;
  AddOperation("Button3", at25 ? T("读STATUS", "Read Sta") : T("读STATUS", "STATUS"),
               [this] { ReadStatusClick(); })
      .enabled = !sst;
  if (!sst) AddOperation("Button4", T("解保护", "Unprotect"), [this] { UnprotectClick(); });
  if (!at25) AddOperation("Button5", T("读ID", "ID"), [this] { ReadIdClick(); });
  AddGroupBox("GroupBox1", T("Status(打勾=1)", "Status(Checked=1)")).enabled = !sst;
  AddCheckBox("CheckBox2", "BP0", false, "GroupBox1").enabled = !sst;
  AddCheckBox("CheckBox3", "BP1", false, "GroupBox1").enabled = !sst;
  AddCheckBox("CheckBox4", at25 ? "WPEN" : T("Status Protect", "WPEN"), false, "GroupBox1").enabled = !sst;
  AddGroupBox("GroupBox2", T("组合操作", ""));
  AutoSequence a;
  a.repeatForMassProduction = false;
  a.doneText = kind == SpiKind::At25 ? T("正常结束", "Achieved") : sst ? T("正常结束", "OK!") : "正常结束";
  SetAutoSequence(a, "GroupBox2");
  AddCheckBox("CheckBoxWrite", at25 ? T("写程序", "Programe") : T("写", "Programe"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  if (at25) AddCheckBox("CheckBoxStatus", T("写Status", "Pro Sta"), true, "GroupBox2");
  if (kind == SpiKind::Actrans) AddCheckBox("CheckBox1", T("写Status", "Pro Sta"), true, "GroupBox2");
  if (!sst) AddCheckBox("CheckBox5", T("解保护", "Unprotect"), true, "GroupBox2");
  if (!at25) {
    AddCheckBox("CheckBox6", T("擦除", "Erase"), true, "GroupBox2");
    AddCheckBox("CheckBox7", T("检查空", "Blank"), true, "GroupBox2");
  }
  AddDisplay();
}

void SpiForm::SetupDevice() {
  Ep3->ResetPins();
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(table_.size()) ? DeviceVariant : 0;
  SetTypeText(Row().name);
  LoadBitstream("at25spi.bit");
  // The engine's set-up goes after the load: queued before it, it would
  // travel with the load's first system command to the design being replaced.
  I2cEngine::Setup();
  if (!(kind_ == SpiKind::Sst25 && IsEnglish())) ShowConnectionText();
  Shell().FileNew();
  length_ = GetParam("len=");
  table_[row_].length = length_;
  dly_ = GetParam("dly=");
  pag_ = GetParam("pag=");
  era_ = GetParam("era=");
  vcc_ = GetParam("vcc=");
  if (kind_ == SpiKind::At25) SetEnabled("CheckBox4", GetParam("wep=") == 0);
  SetProgressMax(std::max(length_, 0));
  Shell().SetEndAddress(static_cast<uint32_t>(std::max(length_ - 1, 0)));
  SetTypeText(SelectedDeviceName);
  Shell().UpdateView();
  BringToFront();
  Ep3->SelectGndPin(Row().gndPin);
  SetVcc(vcc_);
  SetVpp(0);
  std::string problem = LineProblem(kind_ != SpiKind::Sst25);
  if (Ep3->Connected && !problem.empty()) SetMessage(problem);
}

bool SpiForm::Usable() {
  if (row_ != 0) return true;
  ErrorFlag = 1;
  return false;
}

std::string SpiForm::LineProblem(bool needPage) const {
  // Without these the chip would run unpowered, nothing would be done and
  // "OK" shown, or the page loop would never advance.
  if (vcc_ <= 0) return T("器件参数缺少 vcc=, 不能操作!", "The device line gives no vcc=: refused!");
  if (length_ <= 0) return T("器件参数缺少 len=, 不能操作!", "The device line gives no len=: refused!");
  if (static_cast<uint32_t>(length_) > DataBufferSize() ||
      (kind_ == SpiKind::At25 && length_ > 256 && length_ < 512))
    return T("器件参数 len= 错误, 不能操作!", "The device line's len= is no device size: refused!");
  if (needPage && pag_ <= 0) return T("器件参数缺少 pag=, 不能写!", "The device line gives no pag=: refused!");
  return "";
}

bool SpiForm::LineOk(bool needPage) {
  std::string problem = LineProblem(needPage);
  return problem.empty() || Refuse(problem);
}

bool SpiForm::PowerUp() {
  const TSerialSocketRow &r = Row();
  if (!ContactOk(r.gndPin, r.contactMask)) return false;
  SpiEngine::LineLow(2);
  SpiEngine::Deselect();
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVccPin(r.vccPin);
  if (kind_ != SpiKind::At25) PutCommand1(CmdWait100ms);
  return true;
}

bool SpiForm::ReadThrough(const std::function<bool(int, const uint8_t *)> &each) {
  FlushCommands();
  SpiEngine::Select();
  for (uint8_t b : Spi25Addressing{length_, kind_ != SpiKind::At25}.Command(0x03, 0)) SpiEngine::Send(b);
  // Many 64-byte replies per transfer pair: each group of 64 samples is
  // followed by its reply request, and one IN transfer takes them all.
  for (int b = 0; b < length_;) {
    ShowProgress(b);
    int n = 0;
    for (; n < kRepliesPerTransfer && b + n * 64 < length_; ++n) {
      for (int i = 0; i < 64; ++i) SpiEngine::Receive();
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int k = 0; k < n; ++k)
      if (!each(b + k * 64, ReplyBuffer + k * 64)) return false;
    b += n * 64;
  }
  SpiEngine::Deselect();
  return true;
}

bool SpiForm::CompareChip(const std::function<uint8_t(int)> &expected, const std::function<void(int)> &differs) {
  return ReadThrough([&](int b, const uint8_t *block) {
    for (int i = 0; i < 64 && b + i < length_; ++i) {
      if (block[i] != expected(b + i)) {
        differs(b);
        return false;
      }
    }
    return true;
  });
}

void SpiForm::ReadRom() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(kind_ == SpiKind::At25 ? T("读...", "Read ...") : kind_ == SpiKind::Actrans ? T("读...", "Reading...") : "读...");
  if (!PowerUp() || !PowerOk()) return;
  ReadThrough([this](int b, const uint8_t *block) {
    std::memcpy(DataBuffer + b, block, static_cast<size_t>(std::min(64, length_ - b)));
    return true;
  });
  ShowProgress(length_);
  VccOff();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

void SpiForm::VerifyClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(T("校对...", "Verify..."));
  if (!PowerUp() || !PowerOk()) return;
  const bool same = CompareChip([](int a) { return DataBuffer[a]; }, [this](int b) {
    SetMessage(kind_ == SpiKind::Sst25 ? T("校对出错！", "Verify Eorro!") : T("校对出错！", "Error!"));
    ErrorFlag = 1;
    ShowProgress(b);  // the start of the failing block
    VccOff();
  });
  if (!same) return;
  SetMessage(T("正确!", "OK!"));
  ErrorFlag = 0;
  ShowProgress(length_);
  VccOff();
}

void SpiForm::WriteClick() {
  // Without a hex window there is nothing to write: a failure, so the auto
  // sequence stops instead of verifying and counting a chip.
  if (!HexWindowExists()) {
    Fail(kNeedFileText);
    return;
  }
  if (!Usable() || !LineOk(kind_ != SpiKind::Sst25)) return;
  SetMessage(kind_ == SpiKind::Actrans ? T("写...", "Programe...") : T("写...", "Programming..."));
  if (!PowerUp() || !PowerOk()) return;
  const uint32_t size = DataBufferSize();
  if (kind_ != SpiKind::Sst25) {
    const Spi25Addressing ad{length_, kind_ == SpiKind::Actrans};
    for (int a = 0; a < length_; a += pag_) {
      ShowProgress(a);
      SpiEngine::Frame({0x06});  // WREN
      SpiEngine::Select();
      for (uint8_t b : ad.Command(0x02, static_cast<uint32_t>(a))) SpiEngine::Send(b);
      for (int k = 0; k < pag_; ++k) {
        uint32_t i = static_cast<uint32_t>(a + k);
        SpiEngine::Send(i < size ? DataBuffer[i] : 0xFF);
      }
      SpiEngine::Deselect();
      for (int n = 0; n < dly_ + 2; ++n) PutCommand1(CmdWait1ms);
      FlushCommands();
    }
  } else {
    SpiEngine::Frame({0x50});        // EWSR
    SpiEngine::Frame({0x01, 0x00});  // WRSR 0: no block protected
    PutCommand1(CmdWait100ms);
    for (int a = 0; a < length_; ++a) {
      if (a % 256 == 0) {
        ShowProgress(a);
        FlushCommands();
      }
      SpiEngine::Frame({0x06});
      SpiEngine::Frame({0x02, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                        static_cast<uint8_t>(a), DataBuffer[a]});
      PutCommand2(CmdNop, CmdNop);  // the byte-program time
    }
  }
  FlushCommands();
  ShowProgress(length_);
  SetMessage("OK");
  VccOff();
}

uint8_t SpiForm::ReadStatus() {
  SpiEngine::Select();
  SpiEngine::Send(0x05);
  SpiEngine::Receive();
  ReadReply64(ReplyBuffer);
  SpiEngine::Deselect();
  return ReplyBuffer[0];
}

void SpiForm::ReadStatusClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage("Status...");
  if (!PowerUp() || !PowerOk()) return;
  const uint8_t r = ReadStatus();
  VccOff();
  SetMessage(Format("Status=%02x", r));
}

void SpiForm::WriteStatusClick() {
  if (!Usable() || !LineOk(false)) return;
  uint8_t s = 0;
  if (Checked("CheckBox2")) s += 0x04;
  if (Checked("CheckBox3")) s += 0x08;
  if (Checked("CheckBox4")) s += 0x80;
  SetMessage(T("写 Status...", "Write Status..."));
  if (!PowerUp() || !PowerOk()) return;
  SpiEngine::Frame({0x06});
  SpiEngine::Frame({0x01, s});
  if (kind_ == SpiKind::At25 || IsEnglish()) {
    PutCommand1(kind_ == SpiKind::At25 ? CmdWait10ms : CmdWait100ms);
    VccOff();
    SetMessage("OK");
    return;
  }
  PutCommand1(CmdWait100ms);
  const uint8_t r = ReadStatus();
  VccOff();
  SetMessage((r & 0x8C) == s ? Format("OK,Status=%02x", r) : Format("Bad!!! Read status=%02x", r));
}

void SpiForm::UnprotectClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(T("解保护...", "Unprotect..."));
  if (!PowerUp() || !PowerOk()) return;
  SpiEngine::Frame({0x06});
  SpiEngine::Frame({0x01, 0x00});
  PutCommand1(CmdWait10ms);
  VccOff();
  SetMessage("OK");
}

void SpiForm::EraseClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(kind_ == SpiKind::Sst25 ? T("擦除...", "Erase...") : T("擦除...", "ERASE..."));
  if (!PowerUp()) return;
  PutCommand1(CmdWait10ms);
  SpiEngine::Deselect();
  if (kind_ == SpiKind::Actrans) {
    SpiEngine::Frame({0x06});
    SpiEngine::Frame({Row().eraseOpcode});
    for (int n = 0; n < era_ / 100 + 1; ++n) {
      PutCommand1(CmdWait100ms);
      FlushCommands();
    }
  } else {
    SpiEngine::Frame({0x50});
    SpiEngine::Frame({0x01, 0x00});
    PutCommand1(CmdWait100ms);
    SpiEngine::Frame({0x06});
    SpiEngine::Frame({0x60});
    PutCommand1(CmdWait100ms);
    FlushCommands();
  }
  SpiEngine::Deselect();
  // The chip's status tells whether the erase ran to its end: still busy,
  // or refused because blocks are protected, is no erase.
  const uint8_t r = ReadStatus();
  VccOff();
  if ((r & 0x01) || (r & 0x1C)) {
    Fail(Format(T("擦除失败! Status=%02x", "Erase failed! Status=%02x"), r));
    return;
  }
  SetMessage("OK");
}

void SpiForm::BlankClick() {
  if (!Usable() || !LineOk(false)) return;
  SetMessage(T("检查空...", "Blank..."));
  if (!PowerUp() || !PowerOk()) return;
  const bool blank = CompareChip([](int) { return uint8_t{0xFF}; }, [this](int) {
    SpiEngine::Deselect();
    VccOff();
    SetMessage(kind_ == SpiKind::Sst25 ? T("器件不空!", "Not blank chip!") : T("器件不空!", "Not blank device!"));
  });
  if (!blank) return;
  ShowProgress(length_);
  VccOff();
  SetMessage("OK");
}

void SpiForm::ReadIdClick() {
  if (!Usable() || !LineOk(false)) return;
  if (!PowerUp()) return;
  SpiEngine::Select();
  for (uint8_t b : {Row().idOpcode, uint8_t(0x00), uint8_t(0x00), uint8_t(0x00)}) SpiEngine::Send(b);
  for (int i = 0; i < 4; ++i) SpiEngine::Receive();
  ReadReply64(ReplyBuffer);
  SpiEngine::Deselect();
  VccOff();
  SetMessage(Format("ID=%02x,%02x,%02x,%02x", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2], ReplyBuffer[3]));
}

void SpiForm::RunAutoSequence() {
  // The steps run in order, a later one also after an earlier one set
  // ErrorFlag, except for the stops after the write and after the verify.
  ErrorFlag = 0;
  auto step = [this](const char *box, const char *op) {
    if (Checked(box)) RunStep(op);
  };
  switch (kind_) {
    case SpiKind::At25:
      step("CheckBox5", "Button4");
      step("CheckBoxWrite", "Write");
      step("CheckBoxStatus", "Button2");
      break;
    case SpiKind::Actrans:
      // Unprotected first: a protected chip refuses the erase.
      step("CheckBox5", "Button4");
      step("CheckBox6", "Erase");
      step("CheckBox7", "Blank");
      step("CheckBoxWrite", "Write");
      break;
    case SpiKind::Sst25:
      step("CheckBox6", "Erase");
      step("CheckBox7", "Blank");
      step("CheckBoxWrite", "Write");
      break;
  }
  if (ErrorFlag) return;
  step("CheckBoxVer", "Verify");
  if (ErrorFlag) return;
  SetMessage(GetAutoSequence().doneText);
  Shell().CountGoodChip();
}

}  // namespace kiv
