#include "shell/InputHex.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/HexPage.h"

namespace kiv {

TGetHex *GetHex = nullptr;

TGetHex::TGetHex(QWidget *parent) : QDialog(parent) {
  setObjectName("GetHex");
  setWindowTitle("GetHex");
  Label1 = new QLabel(QString::fromUtf8("(输入十六进制数)"), this);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit("0000", this);
  Edit1->setObjectName("Edit1");
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, &TGetHex::Button1Click);
  if (!GetHex) GetHex = this;
}

TGetHex::~TGetHex() {
  if (GetHex == this) GetHex = nullptr;
}

void TGetHex::Button1Click() {
  ParseHexPrefix(Edit1->text().toStdString(), Value);
  accept();
}

}  // namespace kiv
