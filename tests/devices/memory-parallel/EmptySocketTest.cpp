// Every operation of the classic parallel-memory forms on an empty socket
// with the contact check on, in both editions: it fails (ErrorFlag 1), and
// the auto counts no chip.  Each form on its first row with a contact mask;
// in the forms of byte-wide EPROM, EEPROM, NV-SRAM, 12 V and page-write
// flash every row of a size has one.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/FirmwareHub.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/P27.h"
#include "devices/memory-parallel/PageEeprom.h"
#include "devices/memory-parallel/Pi28f.h"
#include "devices/memory-parallel/Sst28vf040.h"
#include "platform/Edition.h"
#include "shell/Dispatcher.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

struct EmptySocketCase {
  const char *name;
  std::function<std::unique_ptr<kiv::ClassicParallelForm>()> make;
  // Buttons with no function (the forms give them none): nothing to fail.
  std::set<std::string> inert;
  std::set<std::string> inertEnglish;
  // Every row of a size tests its contacts (the JEDEC flash and firmware
  // hub tables keep rows without a mask).
  bool everyRowMasked = true;
};

template <class Form>
std::function<std::unique_ptr<kiv::ClassicParallelForm>()> Maker() {
  return [] { return std::make_unique<Form>(); };
}

class EmptySocket : public ParallelFormTest {};

const std::vector<EmptySocketCase> &SocketForms() {
  static const std::vector<EmptySocketCase> forms = {
      {"TP27x", Maker<kiv::TP27x>(), {}, {}},
      {"TPW27x", Maker<kiv::TPW27x>(), {}, {}},
      {"TP27sfx", Maker<kiv::TP27sfx>(), {}, {}},
      {"TDsRAM", Maker<kiv::TDsRAM>(), {}, {}},
      {"TP29fxxx", Maker<kiv::TP29fxxx>(), {}, {}, false},
      {"TAMD29f040x", Maker<kiv::TAMD29f040x>(), {}, {}, false},
      {"TMx29fxxx1", Maker<kiv::TMx29fxxx1>(), {}, {}, false},
      {"Tv29c51004x", Maker<kiv::Tv29c51004x>(), {}, {}, false},
      {"Tsst29xf1", Maker<kiv::Tsst29xf1>(), {}, {}, false},
      {"TAt49fx", Maker<kiv::TAt49fx>(), {}, {}, false},
      {"TPi28fxxx", Maker<kiv::TPi28fxxx>(), {}, {}},
      {"TPi28f001x", Maker<kiv::TPi28f001x>(), {}, {}},
      {"TSst28vf040", Maker<kiv::TSst28vf040>(), {}, {}},
      {"TP28cx", Maker<kiv::TP28cx>(), {"MFG"}, {"MFG"}},
      {"TAt28c256x", Maker<kiv::TAt28c256x>(), {}, {"ReadButton"}},
      {"TP2816x", Maker<kiv::TP2816x>(), {}, {}},
      {"TP29cx", Maker<kiv::TP29cx>(), {}, {}},
      {"TP29c256", Maker<kiv::TP29c256>(), {}, {}},
      {"TX28cx1", Maker<kiv::TX28cx1>(), {}, {}},
      {"TSst29eex", Maker<kiv::TSst29eex>(), {}, {}},
      {"TW29cx", Maker<kiv::TW29cx>(), {}, {}},
      {"TEmtc29sf00x", Maker<kiv::TEmtc29sf00x>(), {}, {}},
      {"TI82802ax", Maker<kiv::TI82802ax>(), {}, {}, false},
      {"TSst49lf008x", Maker<kiv::TSst49lf008x>(), {}, {}, false},
  };
  return forms;
}

TEST_F(EmptySocket, EveryOperationFailsAndNoChipIsCounted) {
  ui.checkPinContact = true;
  const std::vector<EmptySocketCase> &forms = SocketForms();
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    const bool english = e == kiv::Edition::English;
    for (const EmptySocketCase &c : forms) {
      SCOPED_TRACE(std::string(c.name) + (english ? " English" : " Chinese"));
      std::unique_ptr<kiv::ClassicParallelForm> form = c.make();
      int variant = 1;
      while (variant < form->RowCount() &&
             (form->RowAt(variant).LastAddress <= 0 || form->RowAt(variant).ContactMask() == 0))
        ++variant;
      ASSERT_LT(variant, form->RowCount());
      // A row without a mask was never contact-tested: every operation of an
      // empty socket ended "OK".  The 40-lead 28F004 rows have no line; the
      // line check refuses the 28F008 rows.
      for (int v = 1; v < form->RowCount(); ++v) {
        const bool unseated =
            std::string(c.name) == "TPi28fxxx" &&
            (v == 11 || v == 12 || !kiv::CheckDeviceLine("PI28F " + std::to_string(v)).empty());
        if (c.everyRowMasked && form->RowAt(v).LastAddress > 0 && !unseated) {
          EXPECT_NE(form->RowAt(v).ContactMask(), 0u) << "row " << v << " " << form->RowAt(v).Name;
        }
      }
      Select(*form, variant, "upr=1 era=1");  // the 12 V buttons and the erase shown
      const std::set<std::string> &inert = english ? c.inertEnglish : c.inert;
      for (const std::string &name : form->ControlNames()) {
        if (form->GetControl(name).kind != kiv::ControlKind::Button || name == "CancelBtn" || inert.count(name))
          continue;
        SCOPED_TRACE(name);
        kiv::ErrorFlag = 0;
        const int switched = kiv::SocketSupplySwitchCount();
        if (!form->Click(name)) continue;  // a disabled or hidden button
        EXPECT_EQ(kiv::ErrorFlag, 1) << form->Text("Message");
        // The form's own check comes first: no supply reaches the socket.
        if (c.everyRowMasked) {
          EXPECT_EQ(kiv::SocketSupplySwitchCount(), switched);
        }
      }
      EXPECT_EQ(shell.goodChips, 0);
    }
  }
}

// An over-current on the socket's supplies fails every operation that
// powers the chip, and the auto counts no chip (the forms of byte-wide
// EPROM, EEPROM, NV-SRAM, 12 V and page-write flash).
TEST_F(EmptySocket, AnOverCurrentFailsEveryOperation) {
  for (const EmptySocketCase &c : SocketForms()) {
    if (!c.everyRowMasked) continue;
    SCOPED_TRACE(c.name);
    std::unique_ptr<kiv::ClassicParallelForm> form = c.make();
    int variant = 1;
    while (variant < form->RowCount() && form->RowAt(variant).LastAddress <= 0) ++variant;
    Select(*form, variant, "upr=1 era=1");
    sim->InjectedFaults().overCurrent = true;
    for (const std::string &name : form->ControlNames()) {
      if (form->GetControl(name).kind != kiv::ControlKind::Button || name == "CancelBtn" || c.inert.count(name))
        continue;
      SCOPED_TRACE(name);
      kiv::ErrorFlag = 0;
      if (!form->Click(name)) continue;
      EXPECT_EQ(kiv::ErrorFlag, 1) << form->Text("Message");
    }
    sim->InjectedFaults().overCurrent = false;
    EXPECT_EQ(shell.goodChips, 0);
  }
}

}  // namespace
