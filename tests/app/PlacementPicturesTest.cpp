// Every placement picture a form names, for every line of the shipped device
// lists, is drawn from the row: the program started against the simulated
// programmer, each line's form set up, and each picture it shows compared
// pixel by pixel with the row's pins and with the chip model the simulated
// socket holds for that line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "devices/common/DeviceFormWidget.h"
#include "devices/memory-serial/Microwire.h"
#include "link/Ep3.h"
#include "link/ui/PlacementPicture.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ShippedListLines.h"

using namespace kiv;

namespace {

namespace pc = placement_colour;

uint64_t Pins(std::initializer_list<std::pair<int, int>> ranges) {
  uint64_t m = 0;
  for (auto [a, b] : ranges)
    for (int p = a; p <= b; ++p) m |= uint64_t{1} << (p - 1);
  return m;
}
bool Has(uint64_t mask, int pin) { return (mask >> (pin - 1)) & 1; }

// The picture of view shows each socket pin in the colour of what the row does
// with it, and lead 1 marked.
void ExpectPictureOf(const PlacementView &v, const std::string &what) {
  SCOPED_TRACE(what);
  ASSERT_GT(v.leads, 0);
  const QImage img = RenderPlacement(v);
  ASSERT_EQ(img.size(), QSize(kPlacementWidth, kPlacementHeight));
  for (int pin = 1; pin <= SocketPinsOf(v.model); ++pin) {
    QColor want = pc::kFree;
    if (Has(v.chipPins | v.adapterPins, pin)) want = pc::kOccupied;
    if (Has(v.usedPins, pin)) want = pc::kUsed;
    if (pin == v.gndPin) want = pc::kGnd;
    if (pin == v.vccPin) want = pc::kVcc;
    if (pin == v.vppPin) want = pc::kVpp;
    EXPECT_EQ(img.pixelColor(PlacementPinCentre(v.model, pin)), want) << "socket pin " << pin;
  }
  EXPECT_EQ(img.pixelColor(PlacementPin1Mark(v)), pc::kPin1) << "lead 1";
  // A chip in the socket has its lead 1 on one of its pins; the row uses only
  // pins that a lead (or the adapter) reaches.
  if (!v.OnAdapter()) {
    EXPECT_TRUE(Has(v.chipPins, v.pin1));
  }
  EXPECT_EQ(v.usedPins & ~(v.chipPins | v.adapterPins), 0u);
}

// Each start-up with settings of its own (none from the last test's device).
class FreshSettings {
 public:
  FreshSettings() { qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8()); }
  ~FreshSettings() { qunsetenv("XDG_CONFIG_HOME"); }

 private:
  QTemporaryDir dir_;
};

// Records the pictures the forms show (and answers as an unattended program).
class RecordingUi : public LinkUi {
 public:
  RecordingUi() { SetLinkUi(this); }
  ~RecordingUi() override { SetLinkUi(nullptr); }
  bool MassProduction() const override { return false; }
  bool CheckPinContact() const override { return false; }
  int ShowBadPins(const int *) override { return 0; }
  int WaitForNextChip(int, int, int, uint64_t) override { return 0; }
  void ShowPlacementPicture(const std::string &name, const PlacementView &view) override {
    shown.emplace_back(name, view);
  }
  std::vector<std::pair<std::string, PlacementView>> shown;
};

// Opens every line of a list's form on the simulated 4590 and checks each
// picture; returns the names seen.
std::set<std::string> WalkList(const char *list, RecordingUi &ui) {
  std::set<std::string> names;
  for (const DeviceLine &line : test::ShippedListLines(list, EditionLacksKey)) {
    const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(line.params).key);
    if (!entry) continue;
    SelectedDeviceName = line.name;
    DeviceTitle = line.maker + ": " + line.name;
    DeviceParams = line.params;
    ui.shown.clear();
    OpenDeviceForm();
    sim::ChipModel *chip = sim::Instance()->Chip();
    for (const auto &[name, view] : ui.shown) {
      names.insert(name);
      ExpectPictureOf(view, std::string(list) + ": " + line.text + " -> " + name);
      // The simulated chip of the line sits where the picture puts it.
      if (!chip) continue;
      const uint64_t occupied = chip->OccupiedPins();
      EXPECT_EQ(view.usedPins & ~occupied, 0u) << line.text << ": the row uses pins the chip has no lead on";
      if (!view.OnAdapter()) {
        EXPECT_EQ(view.chipPins, occupied) << line.text;
      }
    }
    // The form's own picture, when it shows one.
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *form = qobject_cast<DeviceFormWidget *>(w);
      if (!form || form->objectName() != entry->formClass || !form->Form().HasControl("Image1")) continue;
      const Control c = form->Form().GetControl("Image1");
      if (!c.visible) continue;
      ExpectPictureOf(c.picture.placement, line.text + " -> Image1");
      if (chip) {
        EXPECT_EQ(c.picture.placement.chipPins, chip->OccupiedPins()) << line.text;
      }
    }
  }
  sim::Instance()->RemoveChip();  // the next start-up finds an empty socket
  return names;
}

TEST(PlacementPictures, EveryPictureOfEveryShippedLineIsDrawnFromItsRow) {
  ScriptedMessages messages;
  FreshSettings settings;
  qputenv("KIVDEX_SIMULATE", "4590");
  RunStartup();
  RecordingUi ui;  // after the shell's own
  const std::set<std::string> chinese = WalkList("device4590.lst", ui);
  for (const char *name : {"p44b.bmp", "qfp44.bmp", "p44.bmp", "at90s8535dip48.bmp", "em78p153.bmp", "p89lpc93x.bmp",
                           "87lpc762.bmp"})
    EXPECT_TRUE(chinese.count(name)) << name;
  for (const std::string &m : messages.Messages()) EXPECT_EQ(m.find("Can not find"), std::string::npos) << m;
  DestroyForms();
}

// A model whose socket is mounted turned (4150, pictures from "Place2"): the
// same pictures, drawn turned, on its own list.
TEST(PlacementPictures, TheTurnedSocketOfTheModel4150) {
  ScriptedMessages messages;
  FreshSettings settings;
  qputenv("KIVDEX_SIMULATE", "4150");
  RunStartup();
  // The process keeps the simulated programmer of its first start-up (ctest
  // runs each test in a process of its own).
  if (Ep3->Model != 4150) {
    DestroyForms();
    GTEST_SKIP() << "the simulated programmer of this process is another model";
  }
  RecordingUi ui;
  const std::set<std::string> names = WalkList("device4150.lst", ui);
  EXPECT_FALSE(names.empty());
  for (const std::string &m : messages.Messages()) EXPECT_EQ(m.find("Can not find"), std::string::npos) << m;
  DestroyForms();
}

// The English edition's pictures in place of the socket drawings (the
// AT90S8535 DIP40, the P87LPC76x).
TEST(PlacementPictures, TheEnglishEditionsPicturesToo) {
  ScriptedMessages messages;
  FreshSettings settings;
  SetEdition(Edition::English);
  qputenv("KIVDEX_SIMULATE", "4590");
  RunStartup();
  RecordingUi ui;
  const std::set<std::string> english = WalkList("device4160.lst", ui);
  for (const char *name : {"at90s8535dip48.bmp", "87lpc762.bmp"}) EXPECT_TRUE(english.count(name)) << name;
  DestroyForms();
  SetEdition(Edition::Chinese);
}

// The model-310 Microwire forms' own picture: the 93Cxx with lead 1 (CS) on
// socket pin 15, its leads on 15-18 and 23-26, in the 310's turned socket.
TEST(PlacementPictures, TheModel310MicrowirePosition) {
  for (bool x16 : {false, true}) {
    std::unique_ptr<DeviceForm> form;
    if (x16) form = std::make_unique<TP93x16x310x>();
    else form = std::make_unique<TP93cxx310>();
    const PlacementView v = form->GetControl("Image1").picture.placement;
    EXPECT_EQ(v.model, 310);
    EXPECT_EQ(v.pin1, 15);
    EXPECT_EQ(v.chipPins, Pins({{15, 18}, {23, 26}}));
    EXPECT_EQ(v.vccPin, 26);
    EXPECT_EQ(v.gndPin, 23);
    EXPECT_EQ(v.usedPins, Pins({{15, 18}, {23, 26}}));
    ExpectPictureOf(v, x16 ? "TP93x16x310x" : "TP93cxx310");
    // The 310's socket turned, its lever at the foot of the picture: pin 15
    // (row 15 of the left column) shows on the right, in the upper half.
    const QPoint p15 = PlacementPinCentre(310, 15), p1 = PlacementPinCentre(310, 1);
    EXPECT_GT(p15.x(), kPlacementWidth / 2);
    EXPECT_LT(p15.y(), p1.y());
  }
}

// The PIC17C4x DIP40: turned in the socket, lead 1 (VDD) on pin 21, MCLR/VPP
// (lead 32) on pin 12.
TEST(PlacementPictures, ThePic17Placement) {
  const PlacementView v = DipPlacement(4590, 40, 21).Row(21, 30, 12, 0);
  EXPECT_EQ(v.chipPins, Pins({{1, 40}}));
  const QPoint lead1 = PlacementPinCentre(4590, 21), lead20 = PlacementPinCentre(4590, 40);
  EXPECT_GT(lead1.y(), lead20.y()) << "lead 1 at the foot of the right column";
  ExpectPictureOf(v, "PIC17C4x DIP40");
}

}  // namespace
