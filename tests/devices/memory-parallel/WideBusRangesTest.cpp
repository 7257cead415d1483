// The range boxes of the five wide-bus forms against the data buffer, in
// both editions: a range whose bytes in the buffer run past its end is
// refused before anything runs; one that ends on the buffer's last byte runs.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "devices/memory-parallel/F640.h"
#include "devices/memory-parallel/Hn29w25611.h"
#include "devices/memory-parallel/I27c.h"
#include "devices/memory-parallel/Mx29x161x.h"
#include "devices/memory-parallel/P29f640.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

struct FormCase {
  const char *name;
  std::function<std::unique_ptr<kiv::WideBusForm>()> make;
  const char *line;  // no signature: no chip answers in the socket
};

const std::vector<FormCase> &Forms() {
  static const std::vector<FormCase> forms = {
      {"F640", [] { return std::make_unique<kiv::TF640x>(); }, "F640 1 mem=1 dly=5 vcc=3300"},
      {"MX29X161X", [] { return std::make_unique<kiv::TMx29x161x1>(); }, "MX29X161X 1 mem=1 dly=30 gnd=30 vcc=5000"},
      {"I27CX", [] { return std::make_unique<kiv::Ti27cx>(); }, "I27CX 3 mem=4 dly=10 vcc=6250"},
      {"P29F640", [] { return std::make_unique<kiv::TP29f640x>(); },
       "P29F640 4 mem=3 dly=250 cm3=3 prt=1 msk=15 vcc=5000"},
      {"HN29AND", [] { return std::make_unique<kiv::THn29w25611x>(); }, "HN29AND 1 pkg=4802 we0=66 era=2901 dly=5"},
  };
  return forms;
}

class WideBusRangesTest : public WideBusTest {};

// 4 KB from device 0: buffer start 0xF00 short of the end (refused) or
// 0x1000 short (the last byte of the range is the buffer's last: it runs).
TEST_F(WideBusRangesTest, ARangePastTheBufferEndIsRefusedInEveryFormAndEdition) {
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    const uint32_t size = kiv::DataBufferSize();
    for (const FormCase &c : Forms()) {
      SCOPED_TRACE(std::string(c.name) + (e == kiv::Edition::English ? " English" : " Chinese"));
      std::unique_ptr<kiv::WideBusForm> form = c.make();
      Select(*form, c.line);
      Type(*form, "Edit2", "0");
      Type(*form, "Edit3", "fff");
      Type(*form, "Edit1", kiv::Format("%x", size - 0xF00));
      std::fill(DataBuffer + size - 0x2000, DataBuffer + size, 0xA5);
      for (const char *op : {"ReadButton", "Verify", "Write"}) {
        SCOPED_TRACE(op);
        // The stored style takes DeviceStart + DataLength in, in every step.
        const uint32_t last = size - 0xF00 + 0xFFF;
        ErrorFlag = 0;
        ASSERT_TRUE(form->Click(op));
        EXPECT_EQ(ErrorFlag, 1);
        EXPECT_EQ(form->Message(),
                  e == kiv::Edition::English
                      ? kiv::Format("The file range %06xh-%06xh runs past the buffer (%u bytes)!", size - 0xF00, last, size)
                      : kiv::Format("文件范围 %06xh-%06xh 超出缓冲区 (%u 字节)!", size - 0xF00, last, size));
      }
      EXPECT_TRUE(std::all_of(DataBuffer + size - 0x2000, DataBuffer + size, [](uint8_t b) { return b == 0xA5; }));

      // The auto program step refused: no good chip.
      for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox4"}) form->SetChecked(box, false);
      ASSERT_TRUE(form->Click("Button1"));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(shell.goodChips, 0);

      // Ending on the buffer's last byte: the read runs.
      Type(*form, "Edit1", kiv::Format("%x", size - 0x1000));
      ASSERT_TRUE(form->Click("ReadButton"));
      EXPECT_EQ(form->Message(), "OK!");
      ExpectNoHazard();
    }
  }
  kiv::SetEdition(kiv::Edition::Chinese);  // the next fixture's forms are made before its set-up
}

// A range that covers no chip byte: a device start past the chip, an end
// box below the start box (the per-operation forms), a length of 0 (the
// stored forms).  The read, blank check, write, verify and auto refuse it
// before the signature read, in both editions: ErrorFlag 1, the message
// naming the range, no good chip.
TEST_F(WideBusRangesTest, ARangeThatCoversNoChipByteIsRefusedBeforeAnythingRuns) {
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    const bool english = e == kiv::Edition::English;
    for (const FormCase &c : Forms()) {
      SCOPED_TRACE(std::string(c.name) + (english ? " English" : " Chinese"));
      std::unique_ptr<kiv::WideBusForm> form = c.make();
      Select(*form, c.line);
      const bool perOperation = form->Style().ranges == kiv::WideBusStyle::Ranges::PerOperation;
      const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
      const auto expectRefused = [&](const std::string &prefix) {
        for (const char *op : {"ReadButton", "Blank", "Write", "Verify", "Button1"}) {
          SCOPED_TRACE(op);
          ErrorFlag = 0;
          ASSERT_TRUE(form->Click(op));
          EXPECT_EQ(ErrorFlag, 1);
          EXPECT_EQ(form->Message().rfind(prefix, 0), 0u) << form->Message();
        }
        EXPECT_EQ(shell.goodChips, 0);
      };
      Type(*form, "Edit1", "0");
      Type(*form, "Edit2", kiv::Format("%x", size));
      Type(*form, "Edit3", kiv::Format("%x", size + 0xFFF));
      expectRefused(kiv::Format(english ? "The chip range %06xh-" : "器件范围 %06xh-", size));
      Type(*form, "Edit2", "2000");
      if (perOperation) {
        Type(*form, "Edit3", "1000");
        expectRefused(english ? "The chip range 002000h-001000h ends below its start!"
                              : "器件范围 002000h-001000h: 结束地址低于开始地址!");
      } else {
        Type(*form, "Edit3", "0");
        // The stored write takes device start + length in: one byte.
        for (const char *op : {"ReadButton", "Blank", "Verify", "Button1"}) {
          SCOPED_TRACE(op);
          ErrorFlag = 0;
          ASSERT_TRUE(form->Click(op));
          EXPECT_EQ(ErrorFlag, 1);
          EXPECT_EQ(form->Message(), english ? "The chip range from 002000h has length 0!" : "器件范围 002000h 起的长度为 0!");
        }
      }
      ExpectNoHazard();
    }
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

// A line whose "mem=" names no size of its row is refused by the line check
// (the form ran a chip of one byte with no contact mask); the sizes the rows
// take pass.
TEST(WideBusLines, AMemThatNamesNoSizeOfTheRowIsRefused) {
  const auto &f640 = kiv::TF640x::DeviceTable();
  EXPECT_EQ(kiv::WideBusMemFault(f640, 1, "mem=4 dly=6 oth=6 vcc=3300"), "");
  for (const char *params : {"dly=6 vcc=3300", "mem=0 dly=6", "mem=9 dly=6"})
    EXPECT_EQ(kiv::WideBusMemFault(f640, 1, params), "器件参数 mem= 不是该型号的容量!") << params;
  const auto &mx = kiv::TMx29x161x1::DeviceTable();
  EXPECT_EQ(kiv::WideBusMemFault(mx, 1, "mem=5"), "");
  EXPECT_NE(kiv::WideBusMemFault(mx, 1, "mem=6"), "");
  const auto &i27 = kiv::Ti27cx::DeviceTable();
  EXPECT_NE(kiv::WideBusMemFault(i27, 3, "mem=1"), "");
  // The "tsop48p29" row takes the sizes of its lines' parts (2 and 8 MB)
  // only: at the others its masks left out data, RESET#, VSS and BYTE#.  The
  // "sop44p29" row takes its lines' MBM29F800's 1 MB: a 16-Mbit part's SO
  // leads differ, and its smaller sizes' masks sensed leads no part of
  // theirs was checked against.
  const auto &p29 = kiv::TP29f640x::DeviceTable();
  const struct {
    int row;
    std::vector<int> sizes;
  } p29Rows[] = {{2, {5, 7}}, {4, {4}}, {7, {2, 3}}, {8, {4, 5}}};
  for (const auto &r : p29Rows)
    for (int mem = 1; mem <= 7; ++mem) {
      const bool taken = std::find(r.sizes.begin(), r.sizes.end(), mem) != r.sizes.end();
      EXPECT_EQ(kiv::WideBusMemFault(p29, r.row, kiv::Format("mem=%d dly=250 cm3=3", mem)).empty(), taken)
          << "row " << r.row << " mem=" << mem;
    }
}

// A shipped line whose "mem=" size has no contact mask in its row's table
// takes the mask of the row's smaller size (the MX29F1610's, given at 1 MB):
// on an empty socket with the contact check on its read fails (it read FFh
// and ended "OK!").
TEST_F(WideBusRangesTest, ShippedLinesOfASizeWithoutItsOwnMaskCheckTheContacts) {
  ui.checkPinContact = true;
  struct Line {
    std::function<std::unique_ptr<kiv::WideBusForm>()> make;
    const char *line;
  } lines[] = {
      {[] { return std::make_unique<kiv::TMx29x161x1>(); }, "MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=5000"},
  };
  for (const Line &l : lines) {
    SCOPED_TRACE(l.line);
    std::unique_ptr<kiv::WideBusForm> form = l.make();
    Select(*form, l.line);
    EXPECT_NE(form->Row().Mask(form->MemIndex), 0u);
    ErrorFlag = 0;
    ASSERT_TRUE(form->Click("ReadButton"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_NE(form->Message(), "OK!");
  }
}

// The line check of the forms that take "vcc=": a supply above what the
// row's parts take on VCC is refused, per row (the set-up put "vcc=" on the
// chip as given: 9000 on a 5 V flash, 7000 on an EPROM programmed at
// 6.25 V); the 16-bit EPROM rows take their parts' programming VCC, not a
// read's 5.5 V.  A form reached with such a line refuses to power the chip.
TEST_F(WideBusRangesTest, AVccAboveTheRowsPartsIsRefused) {
  kiv::RegisterWideBusForms();
  struct Case {
    const char *formClass;
    const char *line;  // without its "vcc="
    int highest;       // the highest "vcc=" the row takes
    int lowest = 3300; // the lowest (5 V parts: a supply below their write lock-out is refused)
  };
  // The 28F640 form's rows a line selects seat 3 V parts (2.7-3.6 V).
  for (const Case &c : {Case{"TF640x", "F640 1 mem=4 dly=6 oth=6", 3600, 2700}, Case{"TF640x", "F640 2 mem=4 dly=6", 3600, 2700},
                        Case{"TF640x", "F640 3 mem=6 dly=10 oth=4", 3600, 2700},
                        Case{"TMx29x161x1", "MX29X161X 1 mem=5 dly=30 gnd=30", 5500, 4500},
                        Case{"TMx29x161x1", "MX29X161X 2 mem=2 dly=10 gnd=20", 5500, 4500},
                        Case{"TP29f640x", "P29F640 2 mem=5 dly=250 cm3=3", 3600, 2700},
                        Case{"TP29f640x", "P29F640 7 mem=2 dly=1", 5500, 4500},
                        // The EPROM rows: their parts' programming VCC band.
                        Case{"Ti27cx", "I27CX 1 mem=6 dly=5", 6500, 6000},
                        Case{"Ti27cx", "I27CX 3 mem=4 dly=10", 6500, 6250},
                        Case{"Ti27cx", "I27CX 2 mem=2 dly=10", 6750, 6250},
                        Case{"Ti27cx", "I27CX 6 mem=7 dly=5", 6500, 6000}}) {
    SCOPED_TRACE(c.line);
    const kiv::FormLineCheck *check = kiv::FormRegistry::Instance().LineCheck(c.formClass);
    ASSERT_NE(check, nullptr);
    const std::string line = c.line;
    const int variant = std::atoi(line.substr(line.find(' ') + 1).c_str());
    for (int mv : {c.lowest, 5000, c.highest}) {
      if (mv < c.lowest || mv > c.highest) continue;  // the EPROM rows: 5 V is no programming VCC; nor a 3 V part's
      EXPECT_EQ(check->check(variant, line + kiv::Format(" vcc=%d", mv)), "") << mv;
    }
    if (c.lowest != 3300) {
      EXPECT_NE(check->check(variant, line + kiv::Format(" vcc=%d", c.lowest - 100)), "");
    }
    for (int mv : {-100, c.highest + 100, 9000, 26000})
      EXPECT_NE(check->check(variant, line + kiv::Format(" vcc=%d", mv)), "") << mv;
  }
  // The form itself: no supply reaches the socket at such a level.
  kiv::Ti27cx form;
  Select(form, "I27CX 1 mem=6 dly=5 vcc=7000");
  const int switched = kiv::SocketSupplySwitchCount();
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "器件参数 vcc= 错误, 不能操作!");
  EXPECT_EQ(kiv::SocketSupplySwitchCount(), switched);
}

// A size the row gives no contact mask is refused by the line check: such a
// line (the 28F001BX DIP32 row, the 28F640 byte-wide rows at 128 KB, the
// MXIC row below 1 MB) ran every operation on an empty socket with the
// contact check on and ended "OK!", the auto counting a chip.
TEST_F(WideBusRangesTest, ASizeWithoutAContactMaskIsRefused) {
  kiv::RegisterWideBusForms();
  EXPECT_EQ(kiv::CheckDeviceLine("MX29X161X 1 mem=1 dly=30 gnd=30 vcc=5000"), "器件参数 mem= 的容量没有引脚接触检测!");
  // The 28F640 byte-wide row and the 29F640 form's TSOP40 row now take only
  // their parts' sizes.
  for (const char *line : {"F640 2 mem=1 dly=6 vcc=3300", "P29F640 8 mem=1 dly=160 vcc=5000"})
    EXPECT_EQ(kiv::CheckDeviceLine(line), "器件参数 mem= 不是该型号的容量!") << line;
  // The 34-lead DIP row (refused at selection: no line may name it) by its
  // own check.
  EXPECT_EQ(kiv::FormRegistry::Instance().LineCheck("TF640x")->check(8, "F640 8 mem=1 dly=6 vcc=5000"),
            "器件参数 mem= 的容量没有引脚接触检测!");
  // What it let through: an empty socket read "OK!".
  ui.checkPinContact = true;
  kiv::TF640x form;
  Select(form, "F640 2 mem=1 dly=6 vcc=3300");
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
}

// Every shipped line of the wide-bus forms passes its line check and senses
// its socket: on an empty socket with the contact check on its read fails
// (the 29F640 SOP44 rows, the AM29F016D and MBM29F800 sizes and the HN29
// packages ran with no contact mask and read FFh "OK!").
TEST_F(WideBusRangesTest, EveryShippedLineSensesAnEmptySocket) {
  kiv::RegisterWideBusForms();
  const std::map<std::string, std::function<std::unique_ptr<kiv::WideBusForm>()>> forms = {
      {"F640", [] { return std::make_unique<kiv::TF640x>(); }},
      {"MX29X161X", [] { return std::make_unique<kiv::TMx29x161x1>(); }},
      {"I27CX", [] { return std::make_unique<kiv::Ti27cx>(); }},
      {"P29F640", [] { return std::make_unique<kiv::TP29f640x>(); }},
      {"HN29AND", [] { return std::make_unique<kiv::THn29w25611x>(); }},
  };
  ui.checkPinContact = true;
  int lines = 0;
  for (const char *list : {"device4590.lst", "device4580.lst"}) {
    std::ifstream in(std::filesystem::path(KIVDEX_TEST_APPDIR) / list);
    ASSERT_TRUE(in) << list;
    std::string raw;
    while (std::getline(in, raw)) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const size_t comma = raw.rfind(',');
      if (raw.empty() || raw[0] == '#' || comma == std::string::npos) continue;
      const std::string line = raw.substr(comma + 1);
      const auto form = forms.find(line.substr(0, line.find(' ')));
      if (form == forms.end()) continue;
      SCOPED_TRACE(std::string(list) + ": " + raw);
      ++lines;
      EXPECT_EQ(kiv::CheckDeviceLine(line), "");
      std::unique_ptr<kiv::WideBusForm> f = form->second();
      Select(*f, line);
      ErrorFlag = 0;
      ASSERT_TRUE(f->Click("ReadButton"));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_NE(f->Message(), "OK!");
    }
  }
  EXPECT_GT(lines, 60);
}

// The English edition's captions as each form gives them: the 28F640
// form's auto group and button in English, its step boxes and range labels
// as in the Chinese edition; the MXIC and 16-bit EPROM forms' all as in the
// Chinese edition (they showed "Erase", "Blank", "Program", "Verify", "Run
// item", "Run", "File start", "Chip start", "Data length", "Model").
TEST(WideBusCaptions, TheEnglishEditionShowsEachFormsOwnCaptions) {
  kiv::SetEdition(kiv::Edition::English);
  struct Case {
    std::function<std::unique_ptr<kiv::WideBusForm>()> make;
    const char *group, *button, *end;
  };
  for (const Case &c : {Case{[] { return std::make_unique<kiv::TF640x>(); }, "Run item", "Run", "器件终止地址："},
                        Case{[] { return std::make_unique<kiv::TMx29x161x1>(); }, "组合操作", "自 动", "数据长度："},
                        Case{[] { return std::make_unique<kiv::Ti27cx>(); }, "组合操作", "自 动", "数据长度："}}) {
    std::unique_ptr<kiv::WideBusForm> form = c.make();
    SCOPED_TRACE(form->FormClass());
    EXPECT_EQ(form->GetControl("GroupBox1").caption, c.group);
    EXPECT_EQ(form->GetControl("Button1").caption, c.button);
    EXPECT_EQ(form->GetControl("CheckBox2").caption, "检查空");
    EXPECT_EQ(form->GetControl("CheckBox3").caption, "写");
    EXPECT_EQ(form->GetControl("CheckBox4").caption, "校对");
    EXPECT_EQ(form->GetControl("Edit1").label, "文件开始地址：");
    EXPECT_EQ(form->GetControl("Edit2").label, "器件开始地址：");
    EXPECT_EQ(form->GetControl("Edit3").label, c.end);
    if (form->HasControl("Edit7")) {
      EXPECT_EQ(form->GetControl("Edit7").label, "型号");
    }
    if (form->HasControl("CheckBox1")) {
      EXPECT_EQ(form->GetControl("CheckBox1").caption, "擦除");
    }
  }
  kiv::Ti27cx eprom;
  EXPECT_EQ(eprom.GetControl("ComboBox1").label, "Delsy");
  kiv::SetEdition(kiv::Edition::Chinese);
}

}  // namespace
