// Failed OUT transfers in the middle of the data operations of a parallel, a
// serial and a microcontroller form, the program running as it runs
// (operations on their worker thread).  Each operation is run once without a
// fault, which must succeed and counts its OUT transfers; then the writes
// fail from its first, a middle and its last transfer on, a few of them in a
// row (a stalled or timed-out endpoint): the program ends with the transport's
// message and exit code 1, the run does not end in success (ErrorFlag 1, not
// the clean run's line), no good chip is counted, the buffer holds nothing
// but what it held and the chip's own bytes, and the whole hazard log stays
// empty.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ProgramFixture.h"

using namespace kiv;

namespace {

struct FormRow {
  const char *name, *params, *formClass, *category;
  const char *read, *blank, *write, *verify;  // the buttons
};

constexpr FormRow kForms[] = {
    {"M27C256B", "P27 13 #20 8d 00 00", "TP27x", "EPR", "ReadButton", "Blank", "Write", "Verify"},
    // The W25X40's form on its smallest chip.
    {"AT25F512", "ACTRANS25 2 len=65536 pag=128 dly=3 era=2000 vcc=3300", "TActrans25x", "SER", "Read1", "Blank",
     "Write", "Verify"},
    {"AT89C51", "P89C51 1 #1e 51 ff ff", "TAt89c5x", "MPU", "Read1", "Blank", "Write", "Verify"},
};

enum class Op { Read, Blank, Write, Verify };

// Where the failures strike and how many writes fail in a row.
struct Strike {
  const char *where;
  int count;
};
constexpr Strike kStrikes[] = {{"first", 2}, {"middle", 7}, {"last", 12}};

class Program : public test::ThreadedProgram {
 public:
  Program() : ThreadedProgram(4590) {}

  // The line selected as the selection dialog confirms it (a fresh blank
  // chip seated), the run cut to the first 256 bytes as after loading a
  // small file; the buffer holds `buffer`, the chip `chip` (empty: blank).
  DeviceForm *Select(const FormRow &r, const std::vector<uint8_t> &buffer, const std::vector<uint8_t> &chip) {
    Sim()->RemoveChip();
    SelectedDeviceName = r.name;
    DeviceTitle = r.name;
    DeviceParams = r.params;
    OpenDeviceForm();
    DeviceForm *form = ExistingDeviceForm(r.formClass);
    if (!form || !Sim()->Chip()) return nullptr;
    if (std::string(r.category) == "EPR") {
      form->SetText("Edit3", "ff");
      form->Changed("Edit3");
    }
    if (MainForm->EndAddress() > 0xFF) MainForm->SetEndAddress(0xFF);
    if (!buffer.empty()) std::memcpy(DataBuffer, buffer.data(), buffer.size());
    if (!chip.empty()) Sim()->Chip()->SetContents(chip);
    return form;
  }
  static int GoodChips() { return MainForm->Edit1->text().toInt(); }
};

const char *Button(const FormRow &r, Op op) {
  switch (op) {
    case Op::Read: return r.read;
    case Op::Blank: return r.blank;
    case Op::Write: return r.write;
    case Op::Verify: return r.verify;
  }
  return "";
}

const char *Name(Op op) {
  static const char *const names[] = {"Read", "Blank", "Write", "Verify"};
  return names[static_cast<int>(op)];
}

TEST(FailedWriteTable, NoRunEndsInSuccessAndNoFailedReadFillsTheBuffer) {
  Program p;
  ASSERT_NE(p.Sim(), nullptr);
  for (const FormRow &r : kForms) {
    SCOPED_TRACE(r.name);
    DeviceForm *form = p.Select(r, {}, {});
    ASSERT_NE(form, nullptr) << p.Messages().LastMessage();
    const size_t size = p.Sim()->Chip()->Contents().size();
    // The buffer's bytes (none of them FF) and a random image in the chip.
    std::vector<uint8_t> buffer(0x10000), image(size);
    std::mt19937 rng(static_cast<unsigned>(size));
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(0x11 + i % 0xE0);
    for (uint8_t &b : image) b = static_cast<uint8_t>(rng());

    for (const Op op : {Op::Read, Op::Blank, Op::Write, Op::Verify}) {
      SCOPED_TRACE(Name(op));
      // Read: a random image; Blank and Write: a blank chip; Verify: the
      // chip holding the buffer's bytes.  Each run without its fault
      // succeeds.
      std::memcpy(DataBuffer, buffer.data(), buffer.size());
      const std::vector<uint8_t> asBuffer(DataBuffer, DataBuffer + size);
      const std::vector<uint8_t> chip = op == Op::Read ? image : op == Op::Verify ? asBuffer : std::vector<uint8_t>{};
      form = p.Select(r, buffer, chip);
      ASSERT_NE(form, nullptr);
      p.Messages().Clear();
      const uint64_t writes0 = p.Sim()->UsbWrites();
      ASSERT_TRUE(Program::Run(*form, Button(r, op)));
      const int writes = static_cast<int>(p.Sim()->UsbWrites() - writes0);
      const std::string success = form->Message();
      EXPECT_EQ(ErrorFlag, 0) << success;
      EXPECT_TRUE(p.Messages().ExitCodes().empty()) << p.Messages().LastMessage();
      if (op == Op::Read) {
        EXPECT_EQ(std::memcmp(DataBuffer, image.data(), 0x100), 0) << "the clean read";
      }
      ASSERT_GT(writes, 2);

      for (const Strike &s : kStrikes) {
        SCOPED_TRACE(std::string("writes fail from the ") + s.where + " transfer of " + std::to_string(writes) +
                     ", " + std::to_string(s.count) + " in a row");
        form = p.Select(r, buffer, chip);
        ASSERT_NE(form, nullptr);
        p.Messages().Clear();
        const int good = Program::GoodChips();
        sim::Faults &f = p.Sim()->InjectedFaults();
        f.writesBeforeFailure = s.where[0] == 'f' ? 0 : s.where[0] == 'm' ? writes / 2 : writes - 1;
        f.failedWrites = s.count;
        ASSERT_TRUE(Program::Run(*form, Button(r, op)));
        EXPECT_LT(f.failedWrites, s.count) << "no write failed";
        f = {};
        EXPECT_EQ(p.Messages().ExitCodes(), std::vector<int>{1});
        const std::string last = p.Messages().LastMessage();
        EXPECT_TRUE(last == "Read USB bad!" || last == "Read bad") << last;
        EXPECT_EQ(ErrorFlag, 1);
        EXPECT_NE(form->Message(), success);
        EXPECT_EQ(Program::GoodChips(), good) << "a good chip counted";
        for (size_t i = 0; i < buffer.size(); ++i) {
          const bool chipByte = op == Op::Read && i < size && DataBuffer[i] == image[i];
          if (DataBuffer[i] != buffer[i] && !chipByte) {
            ADD_FAILURE() << "the buffer holds " << int(DataBuffer[i]) << " at " << i;
            break;
          }
        }
        EXPECT_EQ(p.Sim()->HazardTexts(), std::vector<std::string>{});
        // The program ended there; started again, it connects anew (the
        // programmer answers again once a read has gone unanswered).
        ASSERT_EQ(Ep3->Connect(), 1) << p.Messages().LastMessage();
      }
    }
    std::cout << r.name << ": " << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()
              << " s" << std::endl;
  }
}

}  // namespace
