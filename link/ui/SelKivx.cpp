#include "link/ui/SelKivx.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kiv {

TSelKIVX *SelKIVX = nullptr;

TSelKIVX::TSelKIVX(QWidget *owner) : QDialog(owner), group_(new QButtonGroup(this)) {
  setObjectName("SelKIVX");
  setWindowTitle("Dialog");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("没有发现编程器，可选择脱机运行："), this));
  auto *box = new QGroupBox(this);
  box->setObjectName("RadioGroup1");
  auto *items = new QVBoxLayout(box);
  const char *texts[] = {"1.脱机运行KIV310", "2.脱机运行KIV4140", "3.脱机运行KIV4150", "4.脱机运行KIV4580", "5.退出"};
  int id = 0;
  for (const char *t : texts) {
    auto *radio = new QRadioButton(QString::fromUtf8(t), box);
    group_->addButton(radio, id++);
    items->addWidget(radio);
  }
  group_->button(4)->setChecked(true);
  layout->addWidget(box);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  if (!SelKIVX) SelKIVX = this;
}

TSelKIVX::~TSelKIVX() {
  if (SelKIVX == this) SelKIVX = nullptr;
}

int TSelKIVX::Choice() const { return group_->checkedId(); }

}  // namespace kiv
