// The generic form window: controls by designer name, the user's input
// reaching the form, operations on the worker thread with the buttons
// disabled, and the form's changes shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTableWidget>
#include <QTest>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <future>
#include <chrono>
#include <thread>

#include "devices/common/DeviceFormWidget.h"
#include "devices/common/FormRegistration.h"
#include "shell/Operation.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "tests/devices/common/ByteForm.h"
#include "tests/devices/common/FormFixture.h"
#include "tests/link/TestApp.h"

namespace {

class WidgetTest : public FormTest {
 protected:
  void SetUp() override {
    App();
    FormTest::SetUp();
    Connect();
    sim->InsertChip(std::make_unique<ByteLatch>(0x3C));
    form = std::make_unique<TByteForm>();
    widget = std::make_unique<kiv::DeviceFormWidget>(*form);
    form->RunSetupDevice();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    widget.reset();
    form.reset();
    FormTest::TearDown();
  }
  template <class W>
  W *Find(const char *name) {
    return widget->findChild<W *>(name);
  }
  bool WaitFor(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  std::unique_ptr<TByteForm> form;
  std::unique_ptr<kiv::DeviceFormWidget> widget;
};

TEST_F(WidgetTest, BuildsTheControlsByDesignerName) {
  for (const char *name : {"Edit7", "Edit6", "Edit1"}) EXPECT_NE(Find<QLineEdit>(name), nullptr) << name;
  EXPECT_NE(Find<QProgressBar>("RdBar"), nullptr);
  EXPECT_NE(Find<QLabel>("Label1"), nullptr);
  EXPECT_NE(Find<QGroupBox>("GroupBox1"), nullptr);
  for (const char *name : {"ReadButton", "Blank", "Write", "Verify", "CancelBtn", "Button1"})
    EXPECT_NE(Find<QPushButton>(name), nullptr) << name;
  auto *box = Find<QCheckBox>("CheckBox3");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(box->parentWidget(), Find<QGroupBox>("GroupBox1"));
  EXPECT_TRUE(Find<QPlainTextEdit>("Message")->isReadOnly());
  EXPECT_EQ(Find<QPlainTextEdit>("Message")->toPlainText(), "OK ");
  EXPECT_EQ(widget->objectName(), "TByteForm");
  EXPECT_EQ(widget->windowTitle(), "Byte");
}

// The message line wraps what it is given: a short message, a long one and a
// word wider than the line are shown whole, all in the tool tip, and the
// window keeps its size (nothing moves under the user's mouse).
TEST_F(WidgetTest, MessagesWrapAndTheWindowKeepsItsSize) {
  widget->show();
  QCoreApplication::processEvents();
  const QSize size = widget->size();
  auto *line = Find<QPlainTextEdit>("Message");
  ASSERT_NE(line, nullptr);
  std::string longText;
  while (longText.size() < 120) longText += "The file range 7ff000-9fefff runs past the buffer (8388610 bytes)! ";
  longText.resize(120);
  for (const std::string &text : {std::string("OK!"), longText, std::string(100, '7'),
                                   std::string("文件范围 fff000-11fefff 超出缓冲区 (16777218 字节)!")}) {
    form->SetMessage(text);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(line->toPlainText().toStdString(), text);
    EXPECT_EQ(line->toolTip().toStdString(), text);
    EXPECT_EQ(line->verticalScrollBar()->maximum(), 0) << text << ": not shown whole";
    EXPECT_EQ(line->horizontalScrollBar()->maximum(), 0) << text << ": not wrapped";
    EXPECT_EQ(widget->size(), size) << text;
  }
}

TEST_F(WidgetTest, UserInputReachesTheForm) {
  auto *edit = Find<QLineEdit>("Edit1");
  edit->setText("");
  edit->setFocus();
  // Typed text and leaving the box.
  edit->insert("1f");
  emit edit->textEdited(edit->text());
  emit edit->editingFinished();
  EXPECT_EQ(form->HexValue("Edit1"), 0x1Fu);
  Find<QCheckBox>("CheckBox4")->setChecked(false);
  EXPECT_FALSE(form->Checked("CheckBox4"));
  form->SetChecked("CheckBox4", true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Find<QCheckBox>("CheckBox4")->isChecked());
}

TEST_F(WidgetTest, OperationRunsOffTheGuiThreadWithButtonsDisabled) {
  kiv::SetThreadedOperations(true);
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::thread::id worker;
  form->duringRead = [&] {
    worker = std::this_thread::get_id();
    go.wait();
  };
  form->SetText("Edit1", "40");
  Find<QPushButton>("ReadButton")->click();
  ASSERT_TRUE(WaitFor([&] { return form->Message() == "正在读!"; }));
  EXPECT_TRUE(form->Busy());
  EXPECT_FALSE(Find<QPushButton>("Write")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("ReadButton")->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>("Edit1")->isReadOnly()) << "range boxes read-only meanwhile";
  EXPECT_FALSE(form->Click("Write")) << "one operation at a time";
  EXPECT_TRUE(WaitFor([&] { return Find<QPlainTextEdit>("Message")->toPlainText() == QString::fromUtf8("正在读!"); }));
  release.set_value();
  widget->WaitIdle();
  kiv::SetThreadedOperations(false);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(kiv::DataBuffer[0x40], 0x3C);
  ASSERT_TRUE(WaitFor([&] { return Find<QPushButton>("Write")->isEnabled(); }));
  EXPECT_EQ(Find<QPlainTextEdit>("Message")->toPlainText(), "OK!");
  EXPECT_EQ(Find<QProgressBar>("RdBar")->value(), 1);
  EXPECT_EQ(Find<QLineEdit>("Edit6")->text(), "000001");
  ExpectNoHazard();
}

TEST_F(WidgetTest, SynchronousOperationsForTests) {
  ASSERT_FALSE(kiv::ThreadedOperations()) << "the default";
  std::thread::id ran;
  form->duringRead = [&] { ran = std::this_thread::get_id(); };
  Find<QPushButton>("ReadButton")->click();
  EXPECT_EQ(ran, std::this_thread::get_id());
  EXPECT_EQ(Find<QPlainTextEdit>("Message")->toPlainText(), "OK!");
}

TEST_F(WidgetTest, HostIsAWindowUnderQApplication) {
  auto handle = kiv::HostDeviceForm(std::make_unique<TByteForm>());
  auto *w = dynamic_cast<kiv::WidgetFormHandle *>(handle.get());
  ASSERT_NE(w, nullptr);
  w->Show();
  w->SetupDevice();
  EXPECT_TRUE(w->Widget()->isVisible());
  EXPECT_EQ(w->Form().Message(), "OK ");
}

// Exit closes the window as the close box does: OnClose switches the
// supplies off, the window hides, the form stays and the next selection
// shows it again.
TEST_F(WidgetTest, ExitHidesTheWindowAfterOnCloseAndTheFormStays) {
  auto handle = kiv::HostDeviceForm(std::make_unique<TByteForm>());
  auto *w = dynamic_cast<kiv::WidgetFormHandle *>(handle.get());
  ASSERT_NE(w, nullptr);
  w->Show();
  w->SetupDevice();
  ASSERT_TRUE(w->Widget()->isVisible());
  ep3.SetVcc(5000);
  ep3.SelectVccPin(40);
  ASSERT_NE(sim->Socket().vccPin, 0);
  w->Widget()->findChild<QPushButton *>("CancelBtn")->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->Widget()->isVisible());
  EXPECT_EQ(sim->Socket().vccPin, 0);
  w->Show();
  w->SetupDevice();
  EXPECT_TRUE(w->Widget()->isVisible());
  EXPECT_TRUE(w->Form().Click("ReadButton"));
  EXPECT_EQ(w->Form().Message(), "OK!");
}

// Only the selected device's form is shown and runs: selecting a device of
// another form hides the first one, whose buttons then refuse, until its
// device is selected again.
TEST_F(WidgetTest, OnlyTheSelectedDevicesFormRuns) {
  kiv::SetThreadedOperations(false);
  TByteForm *first = nullptr, *second = nullptr;
  kiv::RegisterDeviceForm<TByteForm>("TP27x", &first);
  kiv::RegisterDeviceForm<TByteForm>("TP29fxxx", &second);
  auto &registry = kiv::FormRegistry::Instance();
  auto widgetOf = [&](const char *cls) {
    return dynamic_cast<kiv::WidgetFormHandle *>(registry.Existing(cls))->Widget();
  };
  kiv::DeviceParams = "P27 1";
  kiv::OpenDeviceForm();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(widgetOf("TP27x")->isVisible());
  kiv::DeviceParams = "P29F 1";
  kiv::OpenDeviceForm();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(widgetOf("TP27x")->isVisible());
  EXPECT_TRUE(widgetOf("TP29fxxx")->isVisible());
  EXPECT_FALSE(first->Click("ReadButton"));
  EXPECT_EQ(first->Message(), "请重新选择这个器件的型号!");
  EXPECT_TRUE(second->Click("ReadButton"));
  EXPECT_EQ(second->Message(), "OK!");
  // Selected again: shown and usable.
  kiv::DeviceParams = "P27 1";
  kiv::OpenDeviceForm();
  EXPECT_TRUE(widgetOf("TP27x")->isVisible());
  EXPECT_TRUE(first->Click("ReadButton"));
  EXPECT_EQ(first->Message(), "OK!");
  EXPECT_FALSE(second->Click("ReadButton"));
  registry.Reset();
  kiv::SetThreadedOperations(false);
}

// The grid, combo box, list box, log and picture: found by designer name,
// the user's clicks and choices reaching the form, the form's changes shown.
class TControlsForm : public kiv::DeviceForm {
 public:
  TControlsForm() : DeviceForm("TControlsForm") {
    AddReadOnlyEdit("Msg", "");
    AddGrid("StringGrid1", "配置：", 2, 3, 1, 0, "Label2").onCellClick = [this](int col, int row) {
      ToggleBitCell("StringGrid1", col, row);
      SetMessage("cell " + std::to_string(col) + "," + std::to_string(row));
    };
    for (int r = 0; r < 3; ++r) {
      SetCell("StringGrid1", 0, r, "FOSC" + std::to_string(r));
      SetCell("StringGrid1", 1, r, "1");
    }
    AddComboBox("ComboBox1", "", {"测试电压=5.0V", "测试电压=3.3V"}, "测试电压=5.0V").onChange = [this] {
      SetMessage("combo " + Text("ComboBox1"));
    };
    AddListBox("ListBox1", "选择型号：", {"74xx00", "74xx04"}, "Label3").onChange = [this] {
      SetMessage("list " + std::to_string(ItemIndex("ListBox1")));
    };
    AddLog("RichEdit1");
    AddImage("Image1", 4, 2);
  }
  void SetupDevice() override {}
};

// A form taller than any screen: 60 rows of options.
class TTallForm : public kiv::DeviceForm {
 public:
  explicit TTallForm(int rows) : DeviceForm("TTallForm") {
    AddReadOnlyEdit("Msg", "");
    AddLabel("Note", "File buffer nnnnh=Data(EEPROM)0000h");
    for (int i = 0; i < rows; ++i)
      AddRadioGroup("RadioGroup" + std::to_string(i), "Fuse " + std::to_string(i), {"0", "1"}, 0);
    AddButton("Last", "Last", [] {});
  }
  void SetupDevice() override {}
};

// The window never grows past the screen's available height: the controls
// scroll, and the last of them can be scrolled into view.  A small form
// shows whole, without a scroll bar.
TEST(FormControlsWidget, FormsFitTheScreenAndScroll) {
  App();
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  TTallForm tall(60);
  kiv::DeviceFormWidget w(tall);
  w.show();
  QCoreApplication::processEvents();
  auto *scroll = w.findChild<QScrollArea *>("FormScroll");
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->widget()->sizeHint().height(), avail.height()) << "the form is taller than the screen";
  EXPECT_LE(w.height() + 40, avail.height());
  EXPECT_LE(w.width(), avail.width());
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  auto *last = w.findChild<QPushButton *>("Last");
  scroll->ensureWidgetVisible(last);
  QCoreApplication::processEvents();
  const QPoint at = last->mapTo(scroll->viewport(), QPoint(0, 0));
  EXPECT_GE(at.y(), 0);
  EXPECT_LE(at.y() + last->height(), scroll->viewport()->height());

  TTallForm small(2);
  kiv::DeviceFormWidget s(small);
  s.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(s.findChild<QScrollArea *>("FormScroll")->verticalScrollBar()->maximum(), 0);
  EXPECT_GE(s.height(), s.findChild<QScrollArea *>("FormScroll")->widget()->sizeHint().height());
}

// Text a form sets on a label is what the window shows.
TEST(FormControlsWidget, ALabelShowsTheTextTheFormSets) {
  App();
  TTallForm form(1);
  kiv::DeviceFormWidget w(form);
  form.SetText("Note", "File buffer 800h=Data(EEPROM)0000h");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.findChild<QLabel *>("Note")->text(), "File buffer 800h=Data(EEPROM)0000h");
}

TEST(FormControlsWidget, GridComboListAndLogByDesignerName) {
  App();
  TControlsForm form;
  kiv::DeviceFormWidget widget(form);
  auto *grid = widget.findChild<QTableWidget *>("StringGrid1");
  auto *combo = widget.findChild<QComboBox *>("ComboBox1");
  auto *list = widget.findChild<QListWidget *>("ListBox1");
  auto *log = widget.findChild<QPlainTextEdit *>("RichEdit1");
  auto *image = widget.findChild<QLabel *>("Image1");
  ASSERT_TRUE(grid && combo && list && log && image);
  EXPECT_EQ(widget.findChild<QLabel *>("Label2")->text(), "配置：");
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(1, 0)->text(), "FOSC1");
  EXPECT_FALSE(grid->item(1, 0)->flags() & Qt::ItemIsSelectable) << "caption column fixed";

  // A mouse click on a value cell toggles it through the form.
  widget.show();
  const QRect cell = grid->visualItemRect(grid->item(1, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(form.Cell("StringGrid1", 1, 1), "0");
  EXPECT_EQ(form.Message(), "cell 1,1");
  EXPECT_EQ(grid->item(1, 1)->text(), "0");
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
  EXPECT_EQ(form.Cell("StringGrid1", 0, 1), "FOSC1") << "a click on a caption changes nothing";

  // Choosing an item of the combo box and the list box.
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(form.ItemIndex("ComboBox1"), 1);
  EXPECT_EQ(form.Message(), "combo 测试电压=3.3V");
  list->setCurrentRow(1);
  EXPECT_EQ(form.ItemIndex("ListBox1"), 1);
  EXPECT_EQ(form.Message(), "list 1");

  // The form's changes shown: items, selection, cells and log lines.
  form.SetItems("ListBox1", {"4011", "4013", "4017"});
  form.SetItemIndex("ListBox1", 2);
  form.SetText("ComboBox1", "测试电压=5.0V");
  form.SetCellColour("StringGrid1", 1, 2, 0xFFFF0000u);
  form.AppendLine("RichEdit1", "Pin 25 GND");
  form.AppendLine("RichEdit1", "OK");
  form.SetPicture("Image1", 2, 1, {0xFFFF0000u, 0xFF0000FFu});
  QCoreApplication::processEvents();
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentItem()->text(), "4017");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(grid->item(2, 1)->background().color(), QColor(255, 0, 0));
  EXPECT_EQ(log->toPlainText(), "Pin 25 GND\nOK");
  form.ClearLines("RichEdit1");
  form.AppendLine("RichEdit1", "again");
  EXPECT_EQ(log->toPlainText(), "again");
  EXPECT_EQ(image->pixmap().toImage().pixel(1, 0), QColor(0, 0, 255).rgb());
  EXPECT_EQ(image->size(), QSize(4, 2));
}

// Log lines appended from an operation thread all arrive, in order.
TEST(FormControlsWidget, LogLinesFromTheOperationThread) {
  App();
  TControlsForm form;
  kiv::DeviceFormWidget widget(form);
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) form.AppendLine("RichEdit1", std::to_string(i));
  });
  worker.join();
  QCoreApplication::processEvents();
  widget.WaitIdle();
  auto *log = widget.findChild<QPlainTextEdit *>("RichEdit1");
  EXPECT_EQ(log->document()->blockCount(), 200);
  EXPECT_EQ(log->document()->lastBlock().text(), "199");
}

// While an operation runs the grid, combo box and list box take no input;
// the log stays readable.
TEST_F(WidgetTest, OptionControlsDisabledWhileAnOperationRuns) {
  TControlsForm controls;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  controls.AddOperation("Hold", "Hold", [&] { go.wait(); });
  kiv::DeviceFormWidget w(controls);
  kiv::SetThreadedOperations(true);
  ASSERT_TRUE(controls.Click("Hold"));
  auto *grid = w.findChild<QTableWidget *>("StringGrid1");
  ASSERT_TRUE(WaitFor([&] { return !grid->isEnabled(); }));
  EXPECT_FALSE(w.findChild<QComboBox *>("ComboBox1")->isEnabled());
  EXPECT_FALSE(w.findChild<QListWidget *>("ListBox1")->isEnabled());
  EXPECT_TRUE(w.findChild<QPlainTextEdit *>("RichEdit1")->isEnabled());
  EXPECT_FALSE(controls.ClickCell("StringGrid1", 1, 0));
  release.set_value();
  w.WaitIdle();
  kiv::SetThreadedOperations(false);
  EXPECT_TRUE(WaitFor([&] { return grid->isEnabled(); }));
  EXPECT_TRUE(controls.ClickCell("StringGrid1", 1, 0));
  EXPECT_EQ(controls.Cell("StringGrid1", 1, 0), "0");
}

// Progress of a long operation reaches the window gathered: however often the
// operation moves the bar, the window repaints at most once per kRepaintMs
// (25 a second), and the last value is always shown.
class TLongForm : public kiv::DeviceForm {
 public:
  TLongForm() : DeviceForm("TLongForm") {
    AddReadOnlyEdit("Edit6", "");
    AddReadOnlyEdit("Msg", "");
    AddProgressBar("RdBar");
    AddOperation("Read1", "Read", [this] {
      SetProgressMax(kSize);
      for (int a = 0; a < kSize; a += 256) {
        ShowProgress(a);
        if (a % (256 * 1024) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ShowProgress(kSize);
      SetMessage("OK");
    });
    DeclareNoChipOperations({"Read1"});  // a stand-in: no socket behind it
  }
  void SetupDevice() override {}
  static constexpr int kSize = 16 * 1024 * 1024;  // the whole buffer, a step per 256 bytes
};

TEST_F(WidgetTest, ProgressOfALongOperationIsGathered) {
  TLongForm longForm;
  kiv::DeviceFormWidget longWidget(longForm);
  kiv::SetThreadedOperations(true);
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(longForm.Click("Read1"));
  while (kiv::OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  longWidget.WaitIdle();
  const qint64 elapsed = t.elapsed();
  kiv::SetThreadedOperations(false);
  // 65536 progress steps; the first repaint may come at once, each further
  // one at least kRepaintMs after the one before, and the end of the
  // operation shows its last state at once.
  EXPECT_GE(longWidget.Repaints(), 1);
  EXPECT_LE(longWidget.Repaints(), elapsed / kiv::DeviceFormWidget::kRepaintMs + 2) << elapsed << " ms";
  auto *bar = longWidget.findChild<QProgressBar *>("RdBar");
  EXPECT_EQ(bar->value(), TLongForm::kSize);
  EXPECT_EQ(longWidget.findChild<QLineEdit *>("Edit6")->text(), "1000000");
  EXPECT_EQ(longWidget.findChild<QPlainTextEdit *>("Msg")->toPlainText(), "OK");
}

// A form whose operation waits for the test's word.
class THoldForm : public kiv::DeviceForm {
 public:
  THoldForm() : DeviceForm("THoldForm") {
    AddReadOnlyEdit("Msg", "");
    AddOperation("Hold", "Hold", [this] {
      while (!go) std::this_thread::yield();
    });
  }
  void SetupDevice() override {}
  std::atomic<bool> go{false};
};

// A form taller than its window, scrolled to an operation's button: pressing
// it disables the button, which hands the focus on; the controls do not move
// under the pointer, during the run or after it.
class TScrolledForm : public kiv::DeviceForm {
 public:
  TScrolledForm() : DeviceForm("TScrolledForm") {
    AddReadOnlyEdit("Msg", "");
    for (int i = 0; i < 24; ++i) AddRadioGroup("Top" + std::to_string(i), "Fuse", {"0", "1"}, 0);
    AddOperation("Hold", "Hold", [this] {
      while (!go) std::this_thread::yield();
    });
    for (int i = 0; i < 30; ++i) AddEdit("Edit" + std::to_string(i), "Box", "0");
  }
  void SetupDevice() override {}
  std::atomic<bool> go{false};
};

TEST_F(WidgetTest, AButtonPressedStaysUnderThePointer) {
  TScrolledForm form;
  kiv::DeviceFormWidget w(form);
  w.resize(420, 260);
  w.show();
  QCoreApplication::processEvents();
  auto *scroll = w.findChild<QScrollArea *>("FormScroll");
  auto *hold = w.findChild<QPushButton *>("Hold");
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  scroll->ensureWidgetVisible(hold, 0, 0);
  QCoreApplication::processEvents();
  const int value = scroll->verticalScrollBar()->value();
  ASSERT_GT(value, 0);
  const QPoint at = hold->mapTo(&w, QPoint(0, 0));
  hold->setFocus();
  kiv::SetThreadedOperations(true);
  QTest::mouseClick(hold, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.Busy()) << form.Message();
  EXPECT_FALSE(hold->isEnabled());
  EXPECT_EQ(scroll->verticalScrollBar()->value(), value);
  EXPECT_EQ(hold->mapTo(&w, QPoint(0, 0)), at);
  form.go = true;
  w.WaitIdle();
  kiv::SetThreadedOperations(false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(hold->isEnabled());
  EXPECT_EQ(hold->mapTo(&w, QPoint(0, 0)), at);
}

// Operations of a form back to back: each ends on its worker while the next
// starts from the GUI thread, so the notices of the two arrive in either
// order.  However they arrive, no button of this form or of another is left
// enabled while an operation runs.
TEST_F(WidgetTest, BackToBackOperationsNeverLeaveButtonsEnabled) {
  THoldForm hold;
  kiv::DeviceFormWidget holdWidget(hold);
  auto *own = holdWidget.findChild<QPushButton *>("Hold");
  std::vector<QPushButton *> buttons{own};
  for (const char *name : {"ReadButton", "Write", "Verify"}) buttons.push_back(Find<QPushButton>(name));
  kiv::SetThreadedOperations(true);
  int leftEnabled = 0;
  constexpr int kRounds = 500;
  for (int round = 0; round < kRounds; ++round) {
    // The last operation may still be ending: click as soon as it has.
    while (!hold.Click("Hold")) std::this_thread::yield();
    QCoreApplication::processEvents();  // every notice sent so far arrives
    for (QPushButton *b : buttons) leftEnabled += b->isEnabled();
    hold.go = true;
    while (hold.Busy()) std::this_thread::yield();
    hold.go = false;
  }
  holdWidget.WaitIdle();
  kiv::SetThreadedOperations(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(leftEnabled, 0) << "buttons enabled during an operation, over " << kRounds << " rounds";
  for (QPushButton *b : buttons) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

}  // namespace
