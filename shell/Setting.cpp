#include "shell/Setting.h"
#include "shell/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/Sound.h"
#include "shell/Main.h"
#include "shell/Seltype.h"

namespace kiv {

TSetting1 *Setting1 = nullptr;

TSetting1::TSetting1(QWidget *parent) : QDialog(parent) {
  setObjectName("Setting1");
  setWindowTitle("Setting1");
  auto *layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);

  auto edit = [this](const char *name, const char *text) {
    auto *e = new QLineEdit(Q(text), this);
    e->setObjectName(name);
    return e;
  };
  auto check = [this](const char *name, const char *text, bool on) {
    auto *c = new QCheckBox(Q(text), this);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
  };

  auto *page1 = new QWidget;
  auto *f1 = new QFormLayout(page1);
  Edit1 = edit("Edit1", "0fff");
  Edit5 = edit("Edit5", "2");
  Edit2 = edit("Edit2", "0");
  Edit6 = edit("Edit6", "1");
  CheckBox1 = check("CheckBox1", T("允许线性增量", "Enable"), false);
  f1->addRow(Q("起始地址："), Edit1);
  f1->addRow(Q("字节长度:"), Edit5);
  f1->addRow(Q("初始数值:"), Edit2);
  f1->addRow(Q("增量:"), Edit6);
  f1->addRow(CheckBox1);
  PageControl1->addTab(page1, Q(T("线性增量", "Increment")));

  auto *page2 = new QWidget;
  auto *f2 = new QFormLayout(page2);
  Edit4 = edit("Edit4", "0fe0");
  Edit3 = edit("Edit3", "");
  CheckBox2 = check("CheckBox2", T("允许日期和时间", "Enable date"), false);
  f2->addRow(Q("起始地址："), Edit4);
  f2->addRow(new QLabel(Q("（共占用16字节）")));
  f2->addRow(Q("当前时间:"), Edit3);
  f2->addRow(CheckBox2);
  PageControl1->addTab(page2, Q(T("日期和时间", "Date")));

  auto *page3 = new QWidget;
  auto *v3 = new QVBoxLayout(page3);
  CheckBox3 = check("CheckBox3", T("量产方式", "Auto run"), false);
  CheckBox4 = check("CheckBox4", T("检测引脚接触状态", "Detect pin status"), true);
  CheckBox5 = check("CheckBox5", T("快速检测超限电流", "Test current"), true);
  v3->addWidget(CheckBox3);
  v3->addWidget(CheckBox4);
  v3->addWidget(CheckBox5);
  PageControl1->addTab(page3, Q(T("其它", "Other")));
  connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { massProduction_ = on; });
  connect(CheckBox4, &QCheckBox::toggled, this, [this](bool on) { checkContact_ = on; });

  RadioGroup1 = new QGroupBox(Q(T("数制", "Format")), this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto *r = new QHBoxLayout(RadioGroup1);
  const char *items[3][2] = {{"十六进制", "Hex"}, {"十进制", "Decimal"}, {"浮点", "Float"}};
  for (int i = 0; i < 3; ++i) {
    RadioItems[i] = new QRadioButton(Q(T(items[i][0], items[i][1])), RadioGroup1);
    r->addWidget(RadioItems[i]);
  }
  RadioItems[0]->setChecked(true);
  layout->addWidget(RadioGroup1);

  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  layout->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TSetting1::Timer1Timer);
  Timer1->start();
  Edit3->setText(QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat));
  PageControl1->setCurrentIndex(kOtherPage);
}

void TSetting1::ShowPage(Page page) { PageControl1->setCurrentIndex(page); }

int TSetting1::RadioItemIndex() const {
  for (int i = 0; i < 3; ++i) {
    if (RadioItems[i]->isChecked()) return i;
  }
  return -1;
}

void TSetting1::SetRadioItemIndex(int index) {
  if (index >= 0 && index < 3) RadioItems[index]->setChecked(true);
}

int TSetting1::ParseNumber(const QString &text) const {
  return kiv::ParseNumber(text.toStdString(), RadioItemIndex());
}

QString TSetting1::NowText() {
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale l = QLocale::system();
  return l.toString(now.date(), QLocale::ShortFormat) + " " + l.toString(now.time(), QLocale::LongFormat);
}

void TSetting1::Timer1Timer() { Edit3->setText(NowText()); }

void TSetting1::StampBuffer() {
  StampFields f;
  f.serialOn = CheckBox1->isChecked();
  f.serialAddress = Edit1->text().toStdString();
  f.length = Edit5->text().toStdString();
  f.value = Edit2->text().toStdString();
  f.step = Edit6->text().toStdString();
  f.dateOn = CheckBox2->isChecked();
  f.dateAddress = Edit4->text().toStdString();
  f.base = RadioItemIndex();
  std::string date;
  if (f.dateOn) {
    Edit3->setText(NowText());
    date = Edit3->text().toUtf8().toStdString();
  }
  kiv::StampBuffer(f, date);
  Edit2->setText(QString::fromStdString(f.value));
}

void TSetting1::done(int r) {
  Timer1->stop();
  StampBuffer();
  QDialog::done(r);
}

void TSetting1::showEvent(QShowEvent *e) {
  Timer1->start();
  QDialog::showEvent(e);
}

void N6Click() {
  if (ProgrammerModel() == 310 && !IsEnglish()) {
    ShowMessageBox("KIV310 不支持这项选择");
    return;
  }
  if (!Setting1) return;
  Setting1->ShowPage(TSetting1::kIncrementPage);
  Setting1->exec();
}

void N7Click() {
  if (ProgrammerModel() == 310 && !IsEnglish()) {
    ShowMessageBox("KIV310不支持这项选择");
    return;
  }
  if (!Setting1) return;
  Setting1->ShowPage(TSetting1::kOtherPage);
  Setting1->exec();
}

void CountGoodChip() {
  if (ErrorFlag != 0) return;
  SignalBeep();
  if (MainForm) {
    MainForm->AddGoodChip();
    MainForm->Edit1->repaint();
  }
  if (Setting1) Setting1->StampBuffer();
}

}  // namespace kiv
