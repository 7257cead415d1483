#include "shell/FFormat.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/Edition.h"
#include "platform/MessageService.h"

namespace kiv {

TFileFormat *FileFormat = nullptr;

namespace {
QString U(const char *s) { return QString::fromUtf8(s); }

QGroupBox *MakeGroup(QWidget *parent, const char *name, const QString &title,
                     const std::vector<QString> &items, QButtonGroup *&group) {
  auto *box = new QGroupBox(title, parent);
  box->setObjectName(name);
  auto *layout = new QVBoxLayout(box);
  group = new QButtonGroup(box);
  for (size_t i = 0; i < items.size(); ++i) {
    auto *b = new QRadioButton(items[i], box);
    b->setObjectName(QString("%1_%2").arg(name).arg(i));
    group->addButton(b, static_cast<int>(i));
    layout->addWidget(b);
  }
  return box;
}
}  // namespace

TFileFormat::TFileFormat(QWidget *parent) : QDialog(parent) {
  setObjectName("FileFormat");
  setModal(true);
  items_ = FormatItems();

  std::vector<QString> formatTexts;
  for (const auto &i : items_) formatTexts.push_back(U(i.c_str()));
  RadioGroup1 = MakeGroup(this, "RadioGroup1", U(T("文件格式", "File format")), formatTexts, formats_);
  std::vector<QString> laneTexts;
  for (const LaneMode &m : LaneModes()) laneTexts.push_back(U(T(m.chinese, m.english)));
  RadioGroup2 = MakeGroup(this, "RadioGroup2", U(T("装入方式", "Load mode")), laneTexts, lanes_);
  RadioGroup3 = MakeGroup(this, "RadioGroup3", U(T("缓冲区预先填充", "Pre-fill")),
                          {U(T("保持原来数据", "No fill")), U(T("填充为\"00\"", "Fill with \"00\"")),
                           U(T("填充为\"FFh\"", "Fill with \"FFh\""))},
                          fills_);

  Label1 = new QLabel(U(T("缓冲区开始地址(十六进制)", "Buffer start (hex)")), this);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit("0", this);
  Edit1->setObjectName("Edit1");
  Label2 = new QLabel(U(T("缓冲区终止地址(十六进制)", "Buffer end (hex)")), this);
  Label2->setObjectName("Label2");
  Edit2 = new QLineEdit("ffffff", this);
  Edit2->setObjectName("Edit2");
  OKBtn = new QPushButton(U(T("确  认", "OK")), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(U(T("放 弃", "Cancel")), this);
  CancelBtn->setObjectName("CancelBtn");

  auto *grid = new QGridLayout(this);
  grid->addWidget(RadioGroup1, 0, 0);
  auto *addresses = new QVBoxLayout;
  addresses->addWidget(Label1);
  addresses->addWidget(Edit1);
  addresses->addWidget(Label2);
  addresses->addWidget(Edit2);
  addresses->addStretch(1);
  grid->addLayout(addresses, 0, 1);
  grid->addWidget(RadioGroup2, 1, 0);
  grid->addWidget(RadioGroup3, 1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 2, 0, 1, 2);

  connect(formats_, &QButtonGroup::idClicked, this, [this](int) { FormatChanged(); });
  connect(lanes_, &QButtonGroup::idClicked, this, [this](int i) { SetLaneIndex(i); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  SetFormatIndex(0);
  SetLaneIndex(0);
  SetFill(PreFill::Keep);
}

TFileFormat::~TFileFormat() {
  if (FileFormat == this) FileFormat = nullptr;
}

void TFileFormat::PresetFormat(const std::string &fileName) {
  setWindowTitle(QString::fromStdString(fileName));
  SetFormatIndex(PresetFormatIndex(fileName));
}

int TFileFormat::FormatIndex() const { return formats_->checkedId(); }

void TFileFormat::SetFormatIndex(int i) {
  if (i < 0) {
    // No format: uncheck all (an exclusive group keeps one unless told not to).
    formats_->setExclusive(false);
    for (QAbstractButton *b : formats_->buttons()) b->setChecked(false);
    formats_->setExclusive(true);
  } else if (QAbstractButton *b = formats_->button(i)) {
    b->setChecked(true);
  }
  FormatChanged();
}

std::string TFileFormat::FormatTag() const {
  const int i = FormatIndex();
  return i < 0 || i >= static_cast<int>(items_.size()) ? std::string() : FormatTagOf(items_[i]);
}

void TFileFormat::FormatChanged() {
  const int i = FormatIndex();
  Edit1->setEnabled(i == 0 || i == 1);
  Edit2->setEnabled(i == 0 || i == 1);
  RadioGroup2->setEnabled(i == 0 && !Saving);
}

int TFileFormat::LaneIndex() const { return lanes_->checkedId(); }

void TFileFormat::SetLaneIndex(int i) {
  const auto modes = LaneModes();
  if (i < 0 || i >= static_cast<int>(modes.size())) return;
  if (QAbstractButton *b = lanes_->button(i)) b->setChecked(true);
  LaneMask = modes[i].mask;
  LaneValue = modes[i].value;
}

PreFill TFileFormat::Fill() const {
  switch (fills_->checkedId()) {
    case 1: return PreFill::Zero;
    case 2: return PreFill::Ones;
    default: return PreFill::Keep;
  }
}

void TFileFormat::SetFill(PreFill f) {
  const int id = f == PreFill::Zero ? 1 : f == PreFill::Ones ? 2 : 0;
  if (QAbstractButton *b = fills_->button(id)) b->setChecked(true);
}

void TFileFormat::OKBtnClick() {
  // A box that is not a hexadecimal number is refused while it is enabled
  // (binary and HEX); a disabled one keeps the previous address.
  uint32_t start = StartAddress, end = EndAddress;
  for (auto [box, value] : {std::pair{Edit1, &start}, std::pair{Edit2, &end}}) {
    if (!ParseHexNumber(box->text().toStdString(), *value) && box->isEnabled()) {
      ShowMessageBox(T("请输入十六进制地址!", "Please type a hexadecimal address!"));
      box->setFocus();
      return;
    }
  }
  StartAddress = start;
  EndAddress = end;
  accept();
}

void TFileFormat::CancelBtnClick() {
  SetFormatIndex(-1);
  reject();
}

}  // namespace kiv
