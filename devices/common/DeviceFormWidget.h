// The one Qt window of every device form.
//
// DeviceFormWidget builds its controls from the form's description (the
// Control list of DeviceForm), gives each widget the control's designer name
// as objectName() (so tests find "Msg", "RdBar", "Edit1", "ReadButton"...),
// writes the user's edits, ticks and choices back into the form's state and
// shows every change the form makes, from whatever thread, through queued
// calls: the changes an operation makes off the GUI thread are gathered and
// shown at most 25 times a second (the last state always).  A click on an
// operation button starts it through the program's runner
// (shell/Operation.h); while any operation runs the buttons are disabled and
// the range and option boxes read-only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/common/DeviceFormHandle.h"
#include "link/ui/KeptPlace.h"

class QWidget;
class QProgressBar;
class QPlainTextEdit;
class QScrollArea;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;

namespace kiv {

class BusyFollower;

// A control in a row of the form's own grid: its column and span of four.
struct FormCell {
  QWidget *widget;
  int column;
  int span;
};
// What a column of the form holds, in order: rows firstRow..endRow-1 of the
// form's grid, or one of its top group boxes.
struct FormBlock {
  size_t firstRow, endRow;
  QGroupBox *group;
};

// Shown again where it stood when it was hidden (KeptPlace).
class DeviceFormWidget : public KeptPlace<QDialog>, public DeviceFormView {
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
  // Gathered repaints done so far (each shows every change since the last).
  int Repaints() const { return repaints_; }
  static constexpr int kRepaintMs = 40;

  // DeviceFormView
  void ControlChanged(const std::string &name) override;
  void CaptionChanged() override;
  void BusyChanged(bool busy) override;
  void BringToFront() override;
  void HideWindow() override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void reject() override;  // Escape closes like the close box

 private:
  void Build();
  void FitToScreen();
  void Flow(const std::vector<int> &column);
  std::vector<int> Columns(int height, int width) const;
  void FlowFor(const QSize &room);
  void PlaceClearOfStatus();
  void KeepAboveStatus();
  QSize ScreenRoom() const;
  void ScheduleFit();
  void GrowToContent();
  void Refresh(const std::string &name);
  void RefreshAll();
  void ApplyBusy();
  void ButtonClicked(const std::string &name);
  void ShowRunButton();
  void ApplyBusyTo(ControlKind kind, bool enabled, QWidget *w);
  void FlushChanges();
  void ShowLines(QPlainTextEdit *e, const Control &c);

  DeviceForm &form_;
  QScrollArea *scroll_ = nullptr;
  QHBoxLayout *columns_ = nullptr;
  std::vector<std::vector<FormCell>> rows_;  // the form's grid, row by row
  std::vector<QGroupBox *> groups_;           // its top group boxes
  std::vector<FormBlock> blocks_;
  std::vector<QVBoxLayout *> flowLayouts_;   // the columns laid out now
  std::vector<int> flowed_;                   // and the column of each block
  std::map<std::string, QWidget *> widgets_;
  bool busyShown_ = false;
  // The auto run this window started (its button's name) while it runs; its
  // button shows as a stop (stopShown_, on stoppable_) in mass production.
  std::string runningAuto_;
  std::string stoppable_;
  bool stopShown_ = false;
  bool stopAsked_ = false;
  bool fitQueued_ = false;
  BusyFollower *busyFollower_ = nullptr;
  std::mutex changedMutex_;
  std::set<std::string> changed_;  // changed off the GUI thread, not yet shown
  bool flushQueued_ = false;
  int repaints_ = 0;
  struct LogShown {
    uint64_t epoch = 0;
    size_t lines = 0;
  };
  std::map<std::string, LogShown> logShown_;  // per log: what its widget shows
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
