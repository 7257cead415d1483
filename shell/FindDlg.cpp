#include "shell/FindDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/QtText.h"

namespace kiv {

TFindDialog::TFindDialog(bool replace, QWidget *parent) : QDialog(parent) {
  setObjectName(replace ? "ReplaceDialog1" : "FindDialog1");
  setWindowTitle(replace ? TQ("替换", "Replace") : TQ("查找", "Find"));
  setModal(false);
  auto *grid = new QGridLayout(this);
  FindEdit = new QLineEdit;
  FindEdit->setObjectName("FindText");
  grid->addWidget(new QLabel(TQ("查找内容:", "Find what:")), 0, 0);
  grid->addWidget(FindEdit, 0, 1);
  FindButton = new QPushButton(TQ("查找下一个", "Find next"));
  FindButton->setObjectName("FindButton");
  FindButton->setDefault(true);
  grid->addWidget(FindButton, 0, 2);
  if (replace) {
    ReplaceEdit = new QLineEdit;
    ReplaceEdit->setObjectName("ReplaceText");
    grid->addWidget(new QLabel(TQ("替换为:", "Replace with:")), 1, 0);
    grid->addWidget(ReplaceEdit, 1, 1);
    ReplaceButton = new QPushButton(TQ("替换", "Replace"));
    ReplaceButton->setObjectName("ReplaceButton");
    ReplaceAllButton = new QPushButton(TQ("全部替换", "Replace all"));
    ReplaceAllButton->setObjectName("ReplaceAllButton");
    grid->addWidget(ReplaceButton, 1, 2);
    grid->addWidget(ReplaceAllButton, 2, 2);
    // Replace all acts like a single replace.
    connect(ReplaceButton, &QPushButton::clicked, this, &TFindDialog::Replace);
    connect(ReplaceAllButton, &QPushButton::clicked, this, &TFindDialog::Replace);
  }
  CloseButton = new QPushButton(TQ("取消", "Cancel"));
  CloseButton->setObjectName("CloseButton");
  grid->addWidget(CloseButton, 3, 2);
  connect(FindButton, &QPushButton::clicked, this, &TFindDialog::Find);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);
}

QString TFindDialog::FindText() const { return FindEdit->text(); }
QString TFindDialog::ReplaceText() const { return ReplaceEdit ? ReplaceEdit->text() : QString(); }

}  // namespace kiv
