// The device selection dialog (TTypeDlg, "选择厂家/型号"): draws the selection
// state of shell/Seltype.h and forwards its events there.  Also the main
// window's side of the selection: the commands SelTypeClick, ProgClick,
// BeforClick and IDClick, the hidden list mirrors, the type and adapter
// labels, and the settings file written when the main window closes.
#pragma once

#include <QDialog>

#include "link/ui/KeptPlace.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kiv {

class TMainForm;

// Shown again where it stood when it was closed (KeptPlace).
class TTypeDlg : public KeptPlace<QDialog> {
  Q_OBJECT
 public:
  // The construction of the start-up: defaults, a hex window (the buffer is
  // cleared), the settings file, the last buffer file reloaded, the lists
  // filled and the dialog shown.
  explicit TTypeDlg(QWidget *parent = nullptr);
  ~TTypeDlg() override;

  // Redraws the lists and the category from the selection state.
  void Render();

  void Radio1OnClick(int index);
  void ListBox1Released();  // key or mouse released in the maker list
  void OnChange2();         // search text changed
  void OKBtnClick();        // also a double click in ListBox2
  void MFRClick();

  QGroupBox *RadioGroup1;
  QRadioButton *RadioItems[7];
  QListWidget *ListBox1;  // makers
  QListWidget *ListBox2;  // devices
  QLineEdit *Edit2;       // search text
  QLineEdit *Edit1;       // probe result
  QPushButton *OKBtn;
  QPushButton *MFR;

 protected:
  void closeEvent(QCloseEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  bool rendering_ = false;
};

extern TTypeDlg *TypeDlg;

// Connects the main window's selection commands and its close (the settings
// file), and makes the selection show on the main window.
void InstallSelection(TMainForm &main);

// The start-up's TypeDlg: takes the connected programmer's model, installs the
// selection on the main window and constructs the dialog.
void CreateTypeDlg();

// TMainForm::SelTypeClick: shows the dialog and fills the maker list.
void SelTypeClick();

}  // namespace kiv
