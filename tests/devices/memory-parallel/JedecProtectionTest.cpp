// The 12 V protection sequences of the JEDEC flash forms: the contact check
// before each, the "upr=" values the line check takes, and the AM29F
// unprotect's end text in both editions.
#include <functional>
#include <memory>
#include <string>

#include "devices/memory-parallel/JedecFlash.h"
#include "platform/Edition.h"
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

// The AM29F unprotect ends "终止" in both editions.
TEST_F(JedecProtection, TheAm29fUnprotectEndsWithItsEndTextInBothEditions) {
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    kiv::TP29fxxx form;
    Select(form, 1);
    ASSERT_TRUE(form.Click("UnProtectChip"));
    EXPECT_EQ(form.Text("Message"), "终止");
  }
}

}  // namespace
