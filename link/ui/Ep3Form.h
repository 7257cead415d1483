// The connection window "连机状态": the driver line, the result line Edit4
// and the three buttons, over the link's TEp3 (global Ep3).
#pragma once

#include <QDialog>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class TEp3;

class TEp3Form : public QDialog {
  Q_OBJECT
 public:
  // Makes the global Ep3 when there is none (owned by the form) and, with
  // connectNow, runs TEp3::Connect as the program does at start-up.
  explicit TEp3Form(QWidget *owner = nullptr, bool connectNow = true);
  ~TEp3Form() override;

  // Shows TEp3's Label1 and Edit4 again (after a contact test, a button...).
  void Refresh();

  QLabel *Label1;
  QLineEdit *Edit4;
  QPushButton *Button1;
  QPushButton *type;
  QPushButton *Button2;

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  // The link's Edit4 as it changes, from whichever thread changes it.
  void ConnectionTextChanged(const std::string &text);
  void ShowPendingTexts();
  void ShowConnectionText(const QString &text);

  std::unique_ptr<TEp3> owned_;
  std::mutex textMutex_;
  std::vector<std::string> pendingTexts_;  // from an operation, not yet shown
};

extern TEp3Form *Ep3Form;

}  // namespace kiv
