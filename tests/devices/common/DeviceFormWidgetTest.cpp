// The generic form window: controls by designer name, the user's input
// reaching the form, operations on the worker thread with the buttons
// disabled, and the form's changes shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <future>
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
  for (const char *name : {"Edit7", "Message", "Edit6", "Edit1"}) EXPECT_NE(Find<QLineEdit>(name), nullptr) << name;
  EXPECT_NE(Find<QProgressBar>("RdBar"), nullptr);
  EXPECT_NE(Find<QLabel>("Label1"), nullptr);
  EXPECT_NE(Find<QGroupBox>("GroupBox1"), nullptr);
  for (const char *name : {"ReadButton", "Blank", "Write", "Verify", "CancelBtn", "Button1"})
    EXPECT_NE(Find<QPushButton>(name), nullptr) << name;
  auto *box = Find<QCheckBox>("CheckBox3");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(box->parentWidget(), Find<QGroupBox>("GroupBox1"));
  EXPECT_TRUE(Find<QLineEdit>("Message")->isReadOnly());
  EXPECT_EQ(Find<QLineEdit>("Message")->text(), "OK ");
  EXPECT_EQ(widget->objectName(), "TByteForm");
  EXPECT_EQ(widget->windowTitle(), "Byte");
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
  EXPECT_TRUE(WaitFor([&] { return Find<QLineEdit>("Message")->text() == QString::fromUtf8("正在读!"); }));
  release.set_value();
  widget->WaitIdle();
  kiv::SetThreadedOperations(false);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(kiv::DataBuffer[0x40], 0x3C);
  ASSERT_TRUE(WaitFor([&] { return Find<QPushButton>("Write")->isEnabled(); }));
  EXPECT_EQ(Find<QLineEdit>("Message")->text(), "OK!");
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
  EXPECT_EQ(Find<QLineEdit>("Message")->text(), "OK!");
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

}  // namespace
