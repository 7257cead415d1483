// The selection's windows: the selection dialog on the main window, the
// production settings with the good-chip count, the placement picture and the
// mass-production wait form.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QTabWidget>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/Sound.h"
#include "shell/AutoPro.h"
#include "shell/Dispatcher.h"
#include "shell/FileCommands.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Place.h"
#include "shell/Seltype.h"
#include "shell/Setting.h"
#include "shell/ShellLinkUi.h"
#include "shell/TypeDlg.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

class SelectForms : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kivdex-forms-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "app/Place");
    fs::create_directories(dir_ / "app/Place2");
    fs::create_directories(dir_ / "config/kivdex");
    SetAppDir((dir_ / "app").string());
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").string().c_str(), 1);
    SetEdition(Edition::Chinese);
    SetProgrammerModel(4580, "kiv4580");
    ErrorFlag = 0;
  }
  void TearDown() override {
    delete TypeDlg;
    TypeDlg = nullptr;
    delete Setting1;
    Setting1 = nullptr;
    delete MainForm;  // clears the global
    SetSelectionHost(nullptr);
    Selection.Reset();
    FormRegistry::Instance().Reset();
    SetAppDir("");
    SetProgrammerModel(0, "");
    fs::remove_all(dir_);
  }
  void Write(const std::string &relative, const std::string &bytes) {
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  fs::path dir_;
  ScriptedMessages messages_;
};

// A device form that logs what the dispatcher does with it.
std::vector<std::string> g_log;
class StubForm : public DeviceFormHandle {
 public:
  void Show() override { g_log.push_back("show"); }
  void SetupDevice() override { g_log.push_back("setup " + std::to_string(DeviceVariant)); }
};

TEST_F(SelectForms, SelectionDialogOnTheMainWindow) {
  Write("app/device4580.lst",
        "EPR ST M27C256,P27 3 #20 8d 00 00\nEPR ST M27C512 32PLCC,P27 5\nMPU ATMEL AT89C51,P89C51 1\n");
  g_log.clear();
  FormRegistry::Instance().Register("TP27x", [] { return std::make_unique<StubForm>(); });
  new TMainForm;
  CreateTypeDlg();
  ASSERT_NE(TypeDlg, nullptr);
  EXPECT_TRUE(TypeDlg->isVisible());
  EXPECT_EQ(TypeDlg->windowTitle(), "选择厂家/型号");
  EXPECT_EQ(MainForm->Label3->text(), "设备名称:kiv4580");
  EXPECT_EQ(MainForm->Label2->text(), "型号:");
  EXPECT_TRUE(TypeDlg->RadioItems[2]->isChecked());
  ASSERT_EQ(TypeDlg->ListBox1->count(), 1);
  EXPECT_EQ(TypeDlg->ListBox2->item(0)->text(), "AT89C51");

  // Category EPROM, the second device, OK: hidden, dispatched, shown on the main window.
  TypeDlg->RadioItems[0]->click();
  ASSERT_EQ(TypeDlg->ListBox2->count(), 2);
  EXPECT_EQ(MainForm->ComboBox1->currentText(), "ST");
  TypeDlg->ListBox2->setCurrentRow(1);
  TypeDlg->OKBtn->click();
  EXPECT_FALSE(TypeDlg->isVisible());
  EXPECT_EQ(g_log, (std::vector<std::string>{"show", "setup 5"}));
  EXPECT_EQ(MainForm->Label2->text(), "型号：   ST: M27C512 32PLCC");
  EXPECT_EQ(MainForm->Label4->text(), "RLX-UNIV-32PLCC");
  EXPECT_EQ(MainForm->StatusPanels[2]->text(), "ST");
  EXPECT_EQ(MainForm->StatusPanels[3]->text(), "M27C512 32PLCC");
  EXPECT_EQ(MainForm->ListBox1->currentRow(), 1);

  // The type command shows the dialog again; a click without OK makes the
  // read/write command complain and reopen the confirmed device.
  MainForm->Command("SelTypeClick")->trigger();
  EXPECT_TRUE(TypeDlg->isVisible());
  TypeDlg->ListBox2->setCurrentRow(0);
  MainForm->Command("ProgClick")->trigger();
  EXPECT_EQ(messages_.LastMessage(), "必需双击鼠标才能改变型号");
  EXPECT_EQ(g_log.back(), "setup 5");
  EXPECT_EQ(MainForm->ListBox1->currentRow(), 0);

  // A double click confirms as OK does.
  emit TypeDlg->ListBox2->itemDoubleClicked(TypeDlg->ListBox2->item(0));
  EXPECT_EQ(g_log.back(), "setup 3");
  EXPECT_EQ(ExpectedId[1], 0x8d);

  // The search box filters makers and devices.
  TypeDlg->Edit2->setText("512");
  EXPECT_EQ(TypeDlg->ListBox2->count(), 1);

  // Closing the main window writes the settings file of the model.
  MainForm->close();
  const std::string cfg = (dir_ / "config/kivdex/kiv4580.cfg").string();
  ASSERT_TRUE(fs::exists(cfg));
  std::ifstream in(cfg, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\r\n512\r\n0\r\nP27\r\nST: M27C256\r\n"), std::string::npos);
}

// Closed and opened again, the selection dialog stands where it stood.
TEST_F(SelectForms, SelectionDialogComesBackInItsPlace) {
  Write("app/device4580.lst", "EPR ST M27C256,P27 3\n");
  new TMainForm;
  CreateTypeDlg();
  ASSERT_TRUE(TypeDlg->isVisible());
  TypeDlg->move(TypeDlg->pos() + QPoint(10, 40));
  const QPoint place = TypeDlg->pos();
  for (int i = 0; i < 3; ++i) {
    TypeDlg->close();
    EXPECT_FALSE(TypeDlg->isVisible());
    MainForm->Command("SelTypeClick")->trigger();
    ASSERT_TRUE(TypeDlg->isVisible());
    EXPECT_EQ(TypeDlg->pos(), place) << "showing " << i;
  }
}

TEST_F(SelectForms, StartUpRestoresTheLastDevice) {
  Write("app/device4580.lst", "EPR ST M27C256,P27 3\nEPR ST M27C512,P27 5\n");
  g_log.clear();
  FormRegistry::Instance().Register("TP27x", [] { return std::make_unique<StubForm>(); });
  std::string cfg = "Kivdex\r\n\r\n0\r\nP27\r\nST: M27C512\r\n/nonexistent/rom.bin\r\n5\r\nST\r\nEPR\r\n0\r\n1\r\n"
                    "M27C512\r\nRLX-X\r\nP27 5\r\n";
  cfg.resize(1000, '\0');
  cfg += std::string(33, '0') + "8191\r\n";
  Write("config/kivdex/kiv4580.cfg", cfg);
  new TMainForm;
  CreateTypeDlg();
  EXPECT_TRUE(TypeDlg->RadioItems[0]->isChecked());
  EXPECT_EQ(TypeDlg->ListBox2->currentRow(), 1);
  EXPECT_EQ(MainForm->Label2->text(), "型号:ST: M27C512");
  EXPECT_EQ(MainForm->Label4->text(), "RLX-X");
  EXPECT_EQ(MainForm->FileName, "/nonexistent/rom.bin");  // not there: not reloaded
  EXPECT_EQ(MainForm->EndAddress(), 8191u);
  EXPECT_TRUE(g_log.empty());  // nothing opens before a command
  // A file loaded in this run, no device confirmed yet: "继续以前的操作"
  // reads the file again and reopens the device, the buffer and its name
  // staying the new file's (the settings then keep it, not the old one).
  Write("new.bin", std::string(16, '\x5A'));
  ASSERT_TRUE(ReloadBufferFile((dir_ / "new.bin").string()));
  MainForm->Command("BeforClick")->trigger();
  EXPECT_EQ(g_log, (std::vector<std::string>{"show", "setup 5"}));
  EXPECT_TRUE(messages_.Messages().empty());
  EXPECT_EQ(MainForm->FileName, (dir_ / "new.bin").string());
  EXPECT_EQ(DataBuffer[0], 0x5A);
  MainForm->close();
  std::ifstream in(dir_ / "config/kivdex/kiv4580.cfg", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(saved.find("\r\n" + (dir_ / "new.bin").string() + "\r\n"), std::string::npos) << saved;
}

TEST_F(SelectForms, SettingsFormStampsAndCountsGoodChips) {
  new TMainForm;
  CreateSetting1();
  ASSERT_NE(Setting1, nullptr);
  EXPECT_FALSE(Setting1->CheckBox3->isChecked());
  EXPECT_TRUE(Setting1->CheckBox4->isChecked());
  EXPECT_EQ(Setting1->PageControl1->currentIndex(), TSetting1::kOtherPage);
  ShellLinkUi ui;
  EXPECT_FALSE(ui.MassProduction());
  EXPECT_TRUE(ui.CheckPinContact());
  Setting1->CheckBox3->setChecked(true);
  Setting1->CheckBox4->setChecked(false);
  EXPECT_TRUE(ui.MassProduction());
  EXPECT_FALSE(ui.CheckPinContact());

  // Closing the form stamps once; each good chip stamps the next number.
  std::memset(DataBuffer + 0xFE0, 0xCC, 0x40);
  Setting1->CheckBox1->setChecked(true);
  Setting1->CheckBox2->setChecked(true);
  Setting1->show();
  Setting1->Button1->click();
  EXPECT_FALSE(Setting1->isVisible());
  EXPECT_EQ(Setting1->Edit2->text(), "1");
  EXPECT_EQ(DataBuffer[0xFFF], 1);
  EXPECT_EQ(DataBuffer[0x1000], 0);
  EXPECT_NE(DataBuffer[0xFE0], 0xCC);  // the date text
  kiv::RecordedSounds sounds;
  MainForm->CountGoodChip();
  EXPECT_EQ(MainForm->Edit1->text(), "1");
  EXPECT_EQ(DataBuffer[0xFFF], 2);
  EXPECT_EQ(sounds.Sounds(), (std::vector<std::string>{"beep", "tone 300 200"}));
  ErrorFlag = 1;
  MainForm->CountGoodChip();  // no count, no stamp, no sound
  EXPECT_EQ(MainForm->Edit1->text(), "1");
  EXPECT_EQ(DataBuffer[0xFFF], 2);
  EXPECT_EQ(sounds.Sounds().size(), 2u);
  ErrorFlag = 0;

  // The model 310 refuses both menu items (Chinese edition).
  SetProgrammerModel(310, "kiv310");
  MainForm->Command("N6Click")->trigger();
  MainForm->Command("N7Click")->trigger();
  EXPECT_EQ(messages_.Messages(), (std::vector<std::string>{"KIV310 不支持这项选择", "KIV310不支持这项选择"}));
}

// Pixel tests of the socket drawing on Image1's canvas.
bool Black(const QImage &img, int x, int y) { return img.pixelColor(x, y) == QColor(Qt::black); }
bool AnyOf(const QImage &img, QColor c, int x0, int y0, int x1, int y1) {
  for (int x = x0; x <= x1; ++x) {
    for (int y = y0; y <= y1; ++y) {
      if (img.pixelColor(x, y) == c) return true;
    }
  }
  return false;
}

TEST_F(SelectForms, SocketDrawing) {
  TPlace1 place;
  const int x0 = 72;
  const QColor green(0, 128, 0);
  auto pinRows = [&](const QImage &img) {
    std::vector<int> rows;
    for (int k = 1; k <= 20; ++k) {
      const int y = 50 + 8 * (k - 1);
      if (Black(img, x0 - 14, y + 1) && Black(img, x0 + 13, y + 1)) rows.push_back(k);
    }
    return rows;
  };
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int k = a; k <= b; ++k) v.push_back(k);
    return v;
  };

  // 28 pins from row 7 on the model 4580: rows 7..20, body 96..208, the lever
  // mark at the upper left and the four extra hole pairs of the 48-pin socket.
  place.DrawSocket(7, 28, 0, 0);
  QImage img = place.Picture();
  EXPECT_EQ(pinRows(img), range(7, 20));
  EXPECT_TRUE(Black(img, x0 - 10, 100));
  EXPECT_TRUE(Black(img, x0 + 8, 96));   // top edge
  EXPECT_TRUE(Black(img, x0 + 8, 207));  // bottom edge
  EXPECT_FALSE(Black(img, x0 - 10, 94));
  EXPECT_FALSE(Black(img, x0 - 10, 210));
  EXPECT_TRUE(AnyOf(img, green, x0 - 41, 2, x0 - 30, 13));
  EXPECT_TRUE(AnyOf(img, green, x0 - 30, 18, x0 - 30, 21));

  // The same on the model 4150 (socket turned): rows 1..14, lever at the lower right.
  SetProgrammerModel(4150, "kiv4150");
  place.DrawSocket(7, 28, 0, 0);
  img = place.Picture();
  EXPECT_EQ(pinRows(img), range(1, 14));
  EXPECT_TRUE(AnyOf(img, green, x0 + 29, 209, x0 + 40, 220));
  EXPECT_FALSE(AnyOf(img, green, x0 - 41, 2, x0 - 30, 13));
  EXPECT_FALSE(AnyOf(img, green, x0 - 30, 18, x0 - 30, 21));  // a 40-pin socket

  // The model 4170 (not turned, 40 pins): lever at the upper left of the socket.
  SetProgrammerModel(4170, "kiv4170");
  place.DrawSocket(1, 40, 0, 0);
  img = place.Picture();
  EXPECT_EQ(pinRows(img), range(1, 20));
  EXPECT_TRUE(AnyOf(img, green, x0 - 41, 29, x0 - 30, 40));
}

TEST_F(SelectForms, PlacementPictures) {
  QImage red(145, 233, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString((dir_ / "app/Place2/p44b.bmp").string())));
  TPlace1 place;
  SetProgrammerModel(310, "kiv310");
  place.LoadPicture("p44b.bmp");
  EXPECT_EQ(place.Picture().pixelColor(10, 10), QColor(Qt::red));
  EXPECT_TRUE(messages_.Messages().empty());
  SetProgrammerModel(4160, "kiv4160");
  place.LoadPicture("p44b.bmp");
  EXPECT_EQ(messages_.LastMessage(), "Can not find " + (dir_ / "app").string() + "/Place/p44b.bmp");
  Write("app/Place/bad.bmp", "not a bitmap");
  place.LoadPicture("bad.bmp");
  EXPECT_EQ(place.Picture().pixelColor(10, 10), QColor(Qt::red));  // unchanged
  EXPECT_EQ(messages_.Messages().size(), 2u);
}

// The search text stays over a change of category: the device list shows
// what matches there, or says that nothing does, and OK with nothing chosen
// says so (it did nothing and said nothing).  Both editions.
TEST_F(SelectForms, SearchOverACategoryChange) {
  Write("app/device4580.lst",
        "EPR ST M27C256,P27 3\nEPR AMD AM27C512,P27 5\nMPU ATMEL AT89C51,P89C51 1\nMPU ATMEL AT89C52,P89C51 2\n");
  g_log.clear();
  FormRegistry::Instance().Register("TAt89c5x", [] { return std::make_unique<StubForm>(); });
  struct Case {
    Edition edition;
    const char *noMatch, *nothingChosen;
  };
  const Case cases[] = {{Edition::Chinese, "本类别中没有与\"89c5\"相符的器件", "请先选择器件型号!"},
                        {Edition::English, "No device in this category matches \"89c5\"", "Select a device first!"}};
  for (const Case &c : cases) {
    SetEdition(c.edition);
    new TMainForm;
    CreateTypeDlg();
    ASSERT_NE(TypeDlg, nullptr);
    TypeDlg->Edit2->setText("89c5");
    ASSERT_EQ(TypeDlg->ListBox2->count(), 2);
    EXPECT_EQ(TypeDlg->ListBox2->item(0)->text(), "AT89C51");
    // A category where nothing matches: the list says so, and nothing in it
    // can be chosen.
    TypeDlg->RadioItems[0]->click();
    EXPECT_EQ(TypeDlg->Edit2->text(), "89c5");
    ASSERT_EQ(TypeDlg->ListBox2->count(), 1);
    EXPECT_EQ(TypeDlg->ListBox2->item(0)->text().toStdString(), c.noMatch);
    EXPECT_EQ(TypeDlg->ListBox2->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(TypeDlg->ListBox2->currentRow(), -1);
    messages_.Clear();
    TypeDlg->OKBtn->click();
    EXPECT_EQ(messages_.LastMessage(), c.nothingChosen);
    EXPECT_TRUE(TypeDlg->isVisible());
    EXPECT_TRUE(g_log.empty());
    // A search that matches there lists what matches; an empty one all.
    TypeDlg->Edit2->setText("27C5");
    ASSERT_EQ(TypeDlg->ListBox2->count(), 1);
    EXPECT_EQ(TypeDlg->ListBox2->item(0)->text(), "AM27C512");
    TypeDlg->Edit2->setText("");
    EXPECT_EQ(TypeDlg->ListBox2->count(), 1);  // the first maker's, ST
    EXPECT_EQ(TypeDlg->ListBox1->count(), 2);
    // Back to the first category with the search: its matches, one chosen.
    TypeDlg->Edit2->setText("C52");
    TypeDlg->RadioItems[2]->click();
    ASSERT_EQ(TypeDlg->ListBox2->count(), 1);
    EXPECT_EQ(TypeDlg->ListBox2->item(0)->text(), "AT89C52");
    TypeDlg->OKBtn->click();
    EXPECT_FALSE(TypeDlg->isVisible());
    EXPECT_EQ(g_log, (std::vector<std::string>{"show", "setup 2"}));
    g_log.clear();
    delete TypeDlg;
    TypeDlg = nullptr;
    delete MainForm;
    SetSelectionHost(nullptr);
    Selection.Reset();
  }
  SetEdition(Edition::Chinese);
}

TEST_F(SelectForms, WaitFormRunsToTheNextChip) {
  TAutoPro1 form;
  std::vector<int> results = {1, 0, 0, 1};
  BadPins[64] = 2;
  BadPins[65] = 0;
  form.Wait.Check = [&](int, int, int, uint64_t) {
    const int r = results.front();
    results.erase(results.begin());
    return r;
  };
  EXPECT_EQ(form.Button1->text(), "终止");
  // The ticks run from the form's own timer inside its modal loop.
  form.Timer1->setInterval(1);
  EXPECT_EQ(form.RunWait(20, 0, 0, 0xFF), 1);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(form.Edit1->text(), "放置下一片...");
  EXPECT_EQ(form.Wait.Height, 200);
  EXPECT_EQ(form.Label2->text(), "有2个引脚接触不良！");
  EXPECT_TRUE(form.Label2->isVisibleTo(&form));
  EXPECT_FALSE(form.Timer1->isActive());

  // "终止" while the finished chip is still in.
  form.Wait.Check = [](int, int, int, uint64_t) { return 1; };
  QTimer::singleShot(20, &form, [&] { form.Button1->click(); });
  EXPECT_EQ(form.RunWait(20, 0, 0, 0xFF), 0);
  EXPECT_EQ(form.Edit1->text(), "OK,请取走写好的器件");
  EXPECT_FALSE(form.Label2->isVisibleTo(&form));  // the last chip's pin count is not on show

  // Nothing to sense: the user says when the next chip is in.
  messages_.Queue(Answer::Ok);
  EXPECT_EQ(form.RunWait(20, 0, 0, 0), 1);
  messages_.Queue(Answer::Cancel);
  SetProgrammerModel(310, "kiv310");
  EXPECT_EQ(form.RunWait(20, 0, 0, 0xFF), 0);
  EXPECT_EQ(messages_.Questions().size(), 2u);
}

// Chip after chip the wait box stands at one place with one size (a box that
// grew was placed anew by the window manager), where the user last moved it,
// and says from the start what it waits for.
TEST_F(SelectForms, WaitFormKeepsItsPlaceAndText) {
  for (Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    QWidget main;
    main.setGeometry(100, 80, 900, 600);
    main.show();
    TAutoPro1 form(&main);
    form.Timer1->setInterval(1);
    BadPins[64] = 1;
    BadPins[65] = 0;
    std::vector<QPoint> places;
    std::vector<QSize> sizes;
    std::vector<QString> texts;
    for (int chip = 0; chip < 3; ++chip) {
      // Out, one pin without contact (the box grows), then seated.
      std::vector<int> results = {0, 0, 0, 1};
      form.Wait.Check = [&](int, int, int, uint64_t) {
        const int r = results.front();
        results.erase(results.begin());
        return r;
      };
      QTimer::singleShot(0, &form, [&, chip] {
        places.push_back(form.pos());
        sizes.push_back(form.size());
        texts.push_back(form.Edit1->text());
        if (chip == 1) form.move(form.pos() + QPoint(30, 20));  // the user moves it aside
      });
      EXPECT_EQ(form.RunWait(20, 0, 0, 0xFF), 1);
      EXPECT_EQ(form.Wait.Height, 200);  // grown, with the pin count
      sizes.push_back(form.size());
      if (chip == 1) main.activateWindow();
    }
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0] + QPoint(30, 20)) << "where the user left it";
    for (const QSize &z : sizes) EXPECT_EQ(z, sizes[0]);
    for (const QString &t : texts)
      EXPECT_EQ(t.toStdString(), e == Edition::Chinese ? "OK,请取走写好的器件" : "OK,Remove this chip");
  }
  SetEdition(Edition::Chinese);
}

}  // namespace
}  // namespace kiv::test
