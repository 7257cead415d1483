// The one Qt window of every device form.
//
// DeviceFormWidget builds its controls from the form's description (the
// Control list of DeviceForm), gives each widget the control's designer name
// as objectName() (so tests find "Msg", "RdBar", "Edit1", "ReadButton"...),
// writes the user's edits, ticks and choices back into the form's state and
// shows every change the form makes, from whatever thread, through queued
// calls.  A click on an operation button runs it on the widget's worker
// thread with every button disabled until it ends; with
// SetSynchronousOperations(true) it runs at once on the GUI thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "devices/common/DeviceForm.h"
#include "devices/common/DeviceFormHandle.h"

class QWidget;
class QProgressBar;

namespace kiv {

class DeviceFormWidget : public QDialog, public DeviceFormView, public OperationRunner {
  Q_OBJECT
 public:
  explicit DeviceFormWidget(DeviceForm &form, QWidget *parent = nullptr);
  ~DeviceFormWidget() override;

  DeviceForm &Form() { return form_; }
  // The widget made for a control (nullptr when none).
  QWidget *ControlWidget(const std::string &name) const;
  // Waits until the running operation (if any) has ended and its queued
  // repaints are done (tests).
  void WaitIdle();

  // DeviceFormView
  void ControlChanged(const std::string &name) override;
  void CaptionChanged() override;
  void BusyChanged(bool busy) override;
  void BringToFront() override;
  // OperationRunner
  void Run(std::function<void()> job) override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;  // Escape closes like the close box

 private:
  void Build();
  void Refresh(const std::string &name);
  void RefreshAll();
  void ApplyBusy(bool busy);

  DeviceForm &form_;
  std::map<std::string, QWidget *> widgets_;
  std::thread worker_;
  bool busyShown_ = false;
};

// A dispatcher handle that owns a form and its window.
class WidgetFormHandle : public DeviceFormHost {
 public:
  explicit WidgetFormHandle(std::unique_ptr<DeviceForm> form);
  ~WidgetFormHandle() override;
  void Show() override;
  void SetupDevice() override;
  void Deselect() override;
  DeviceForm &Form() override { return *form_; }
  DeviceFormWidget *Widget() { return widget_.get(); }

 private:
  std::unique_ptr<DeviceForm> form_;
  std::unique_ptr<DeviceFormWidget> widget_;
};

}  // namespace kiv
