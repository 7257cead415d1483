// The file-format dialog FileFormat: the format of a load or save, the start
// and end addresses (hexadecimal), the load mode (byte lanes of a binary load)
// and the pre-fill of the buffer.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "shell/FileFormats.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class TFileFormat : public QDialog {
  Q_OBJECT
 public:
  explicit TFileFormat(QWidget *parent = nullptr);
  ~TFileFormat() override;

  QGroupBox *RadioGroup1, *RadioGroup2, *RadioGroup3;
  QLabel *Label1, *Label2;
  QLineEdit *Edit1, *Edit2;
  QPushButton *OKBtn, *CancelBtn;

  int LaneMask = 0;
  int LaneValue = 0;
  // The addresses read from Edit1 and Edit2 when OK was pressed.
  uint32_t StartAddress = 0;
  uint32_t EndAddress = 0xFFFFFF;
  // Set by the save command: the load-mode group stays disabled.
  bool Saving = false;

  // Prepares the dialog for a file: caption, and the format of its extension.
  void PresetFormat(const std::string &fileName);

  int FormatIndex() const;  // -1 when none (after Cancel)
  void SetFormatIndex(int i);
  std::string FormatTag() const;  // "" when none
  int LaneIndex() const;
  void SetLaneIndex(int i);
  PreFill Fill() const;
  void SetFill(PreFill f);

  void OKBtnClick();
  void CancelBtnClick();

 private:
  void FormatChanged();
  QButtonGroup *formats_, *lanes_, *fills_;
  std::vector<std::string> items_;
};

extern TFileFormat *FileFormat;

}  // namespace kiv
