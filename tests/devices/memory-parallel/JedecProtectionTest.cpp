// The 12 V protection sequences of the JEDEC flash forms: the contact check
// before each, the "upr=" values the line check takes, and the AM29F
// unprotect's end text in both editions.
#include <functional>
#include <memory>
#include <string>

#include "devices/memory-parallel/JedecFlash.h"
#include "platform/Edition.h"
#include "sim/chips/JedecFlash.h"
#include "tests/devices/memory-parallel/StuckWord.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

using kiv::ErrorFlag;

class JedecProtection : public ParallelFormTest {};

// On an empty socket with the contact check on, every unprotect and protect
// fails before a supply is switched, in both editions (the AMD, MX29F and
// V29C51004 sequences ended "OK" or "End").
TEST_F(JedecProtection, EverySequenceFailsOnAnEmptySocket) {
  ui.checkPinContact = true;
  using Make = std::function<std::unique_ptr<kiv::TJedecFlashForm>()>;
  struct Case {
    const char *name;
    Make make;
    const char *params;
    std::vector<const char *> buttons;
  };
  const std::vector<Case> cases = {
      {"TP29fxxx", [] { return std::make_unique<kiv::TP29fxxx>(); }, "", {"UnProtectChip"}},
      {"TAMD29f040x", [] { return std::make_unique<kiv::TAMD29f040x>(); }, "upr=1", {"UnProtectChip", "Button2"}},
      {"TMx29fxxx1", [] { return std::make_unique<kiv::TMx29fxxx1>(); }, "", {"UnProtectChip"}},
      {"Tv29c51004x", [] { return std::make_unique<kiv::Tv29c51004x>(); }, "", {"UnProtectChip", "Protect"}},
  };
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (e == kiv::Edition::English ? " English" : " Chinese"));
      std::unique_ptr<kiv::TJedecFlashForm> form = c.make();
      // The first row with a contact mask.
      int variant = 1;
      while (variant < form->RowCount() && form->RowAt(variant).ContactMask() == 0) ++variant;
      ASSERT_LT(variant, form->RowCount());
      Select(*form, variant, c.params);
      for (const char *b : c.buttons) {
        SCOPED_TRACE(b);
        ASSERT_TRUE(form->HasControl(b));
        ErrorFlag = 0;
        ASSERT_TRUE(form->Click(b));
        EXPECT_EQ(ErrorFlag, 1);
      }
    }
  }
}

// A "upr=" that names none of the form's unprotect sequences is refused by
// the line check (the unprotect ran only its closing steps and its end
// text); 0 or none passes.
TEST(JedecLines, AUprThatNamesNoSequenceIsRefused) {
  for (const char *good : {"", "upr=0", "upr=1"}) EXPECT_EQ(kiv::TP29fxxx::LineFault(1, good), "") << good;
  EXPECT_NE(kiv::TP29fxxx::LineFault(1, "upr=2"), "");
  for (const char *good : {"", "upr=1", "upr=2", "upr=3"}) EXPECT_EQ(kiv::TAMD29f040x::LineFault(1, good), "") << good;
  EXPECT_NE(kiv::TAMD29f040x::LineFault(1, "upr=4"), "");
}

// The AM29F unprotect ends "终止" in both editions (on a chip whose
// protection reads back off).
TEST_F(JedecProtection, TheAm29fUnprotectEndsWithItsEndTextInBothEditions) {
  Insert(std::make_unique<sim::JedecFlash>(*sim::FindJedecFlashPart("M29F010B")));
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    kiv::TP29fxxx form;
    Select(form, 3);
    ASSERT_TRUE(form.Click("UnProtectChip"));
    EXPECT_EQ(form.Text("Message"), "终止");
  }
}

// The protect and unprotect of the AM29F, AMD 29F and MX29F forms read the
// sectors' protection codes back: on a chip that takes them they end as
// before and the chip holds what they asked; on one whose sector 0
// protection does not take (stays off for the protect, on for the
// unprotect) each fails, where each ended with ErrorFlag 0.
TEST_F(JedecProtection, TheProtectAndUnprotectReadTheProtectionBack) {
  using Make = std::function<std::unique_ptr<kiv::TJedecFlashForm>()>;
  const Make amd = [] { return std::make_unique<kiv::TAMD29f040x>(); };
  const Make p29f = [] { return std::make_unique<kiv::TP29fxxx>(); };
  const Make mx = [] { return std::make_unique<kiv::TMx29fxxx1>(); };
  struct Case {
    const char *what;
    Make make;
    int variant;
    // The protect of "upr=1"; the AMD unprotect of "upr=2" (that of "upr=1"
    // puts 12 V on WE, which the part does not take).
    const char *params, *part, *button;
    int stuck;       // the sector 0 protection the chip keeps (-1: none)
    uint32_t held;   // sector 0's protection after the step
    const char *end; // the end text of a step that holds (nullptr: none)
  };
  const Case cases[] = {
      {"AMD protect", amd, 5, "upr=1", "Am29F040B", "Button2", -1, 1, nullptr},
      {"AMD protect, not taken", amd, 5, "upr=1", "Am29F040B", "Button2", 0, 0, nullptr},
      {"AMD unprotect", amd, 5, "upr=2", "Am29F040B", "UnProtectChip", -1, 0, "OK"},
      {"AMD unprotect, not taken", amd, 5, "upr=2", "Am29F040B", "UnProtectChip", 1, 1, nullptr},
      {"AM29F unprotect", p29f, 3, "", "M29F010B", "UnProtectChip", -1, 0, "终止"},
      {"AM29F unprotect, not taken", p29f, 3, "", "M29F010B", "UnProtectChip", 1, 1, nullptr},
      {"MX29F unprotect", mx, 3, "", "MX29F040", "UnProtectChip", -1, 0, "OK"},
      {"MX29F unprotect, not taken", mx, 3, "", "MX29F040", "UnProtectChip", 1, 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const sim::JedecFlashSpec &spec = *sim::FindJedecFlashPart(c.part);
    sim::JedecFlash *chip = nullptr;
    if (c.stuck < 0) {
      chip = &Insert(std::make_unique<sim::JedecFlash>(spec));
    } else {
      chip = &Insert(std::make_unique<kiv::test::StuckWord<sim::JedecFlash>>("sector protection", 0, uint32_t(c.stuck), spec));
    }
    const size_t protection = kiv::test::AreaNamed(*chip, "sector protection");
    ASSERT_LT(protection, chip->AreaList().size());
    std::unique_ptr<kiv::TJedecFlashForm> form = c.make();
    Select(*form, c.variant, c.params);
    ErrorFlag = 0;
    ASSERT_TRUE(form->Click(c.button));
    EXPECT_EQ(ErrorFlag, c.stuck < 0 ? 0 : 1) << form->Message();
    EXPECT_EQ(chip->HeldWord(protection, 0), c.held);
    if (c.stuck >= 0) {
      EXPECT_EQ(form->Message(), kiv::Format("000000:扇区保护码=%02x, 应为%02x!", c.stuck, 1 - c.stuck));
    } else if (c.end) {
      EXPECT_EQ(form->Message(), c.end);
    }
    sim->RemoveChip();
  }
}

}  // namespace
