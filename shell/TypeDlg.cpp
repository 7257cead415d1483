#include "shell/TypeDlg.h"
#include "shell/QtText.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "shell/FileCommands.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "shell/Probe.h"
#include "shell/Seltype.h"
#include "shell/SettingsFile.h"

namespace kiv {

TTypeDlg *TypeDlg = nullptr;

namespace {

// The main window as the selection sees it.
class MainWindowHost : public SelectionHost {
 public:
  explicit MainWindowHost(TMainForm &m) : m_(m) {}
  void SetProgrammerText(const std::string &text) override { m_.Label3->setText(Q(text)); }
  void SetTypeText(const std::string &text) override { m_.Label2->setText(Q(text)); }
  void SetStatusPanels(const std::string &maker, const std::string &device) override {
    m_.StatusPanels[2]->setText(Q(maker));
    m_.StatusPanels[3]->setText(Q(device));
  }
  void SetAdapterLabel(const std::string &text) override { m_.Label4->setText(Q(text)); }
  void MirrorsChanged() override {
    const DeviceSelection &s = Selection;
    m_.ComboBox1->blockSignals(true);
    m_.ComboBox1->clear();
    for (const std::string &maker : s.Makers) m_.ComboBox1->addItem(Q(maker));
    m_.ComboBox1->setCurrentIndex(s.MakerSelected);
    m_.ComboBox1->setCurrentText(Q(s.MakerMirrorText));
    m_.ComboBox1->blockSignals(false);
    m_.ListBox1->blockSignals(true);
    m_.ListBox1->clear();
    for (const std::string &device : s.Devices) m_.ListBox1->addItem(Q(device));
    m_.ListBox1->setCurrentRow(s.MainDeviceIndex);
    m_.ListBox1->blockSignals(false);
    if (TypeDlg) TypeDlg->Render();
  }
  std::string Caption() const override { return m_.windowTitle().toStdString(); }
  // The settings keep the last file that loaded (or saved), never one that
  // failed.
  std::string FileName() const override { return m_.RememberedFile; }
  void SetFileName(const std::string &name) override { m_.FileName = m_.RememberedFile = name; }
  void ReloadFile(const std::string &path) override {
    m_.FileName = path;
    m_.RememberedFile.clear();  // kept only when it loads again
    ReloadBufferFile(path);  // ".JED", ".HEX" and ".BIN"; a JEDEC file's checksums asked nothing
  }

 private:
  TMainForm &m_;
};

std::unique_ptr<MainWindowHost> g_host;

}  // namespace

TTypeDlg::TTypeDlg(QWidget *parent) : KeptPlace<QDialog>(parent) {
  setObjectName("TypeDlg");
  setWindowTitle(Q(T("选择厂家/型号", "Menufactrue/Type")));
  setModal(false);

  RadioGroup1 = new QGroupBox(Q(T("类别", "Category")), this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto *radios = new QVBoxLayout(RadioGroup1);
  for (int i = 0; i < kCategoryCount; ++i) {
    RadioItems[i] = new QRadioButton(Q(T(kCategories[i].chinese, kCategories[i].english)), RadioGroup1);
    radios->addWidget(RadioItems[i]);
    connect(RadioItems[i], &QRadioButton::clicked, this, [this, i] { Radio1OnClick(i); });
  }
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->installEventFilter(this);
  ListBox1->viewport()->installEventFilter(this);
  ListBox2 = new QListWidget(this);
  ListBox2->setObjectName("ListBox2");
  connect(ListBox2, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!rendering_) Selection.SelectDevice(row);
  });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { OKBtnClick(); });
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  connect(Edit2, &QLineEdit::textChanged, this, [this] {
    if (!rendering_) OnChange2();
  });
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setPlaceholderText(Q(T("代码", "Code")));
  OKBtn = new QPushButton(Q(T("确 定", "OK")), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &TTypeDlg::OKBtnClick);
  MFR = new QPushButton(Q(T("自动探测厂家代码", "Auto-detect maker code")), this);
  MFR->setObjectName("MFR");
  connect(MFR, &QPushButton::clicked, this, &TTypeDlg::MFRClick);

  auto *lists = new QHBoxLayout;
  auto *makers = new QVBoxLayout;
  makers->addWidget(new QLabel(Q(T("制造厂家：", "Menufactrue"))));
  makers->addWidget(ListBox1);
  auto *devices = new QVBoxLayout;
  devices->addWidget(new QLabel(Q(T("器件型号：", "Type"))));
  devices->addWidget(ListBox2);
  lists->addWidget(RadioGroup1);
  lists->addLayout(makers);
  lists->addLayout(devices);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(Q(T("查找:", "Search"))));
  bottom->addWidget(Edit2);
  bottom->addWidget(MFR);
  bottom->addWidget(Edit1);
  bottom->addWidget(OKBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addLayout(bottom);

  // The construction of the start-up.
  TypeDlg = this;
  Selection.Reset();
  if (MainForm) MainForm->FileNew();
  LoadSettings();
  // The restored device's EEPROM layout holds for the reload of its file.
  SetFormEepromMap(LineEepromFile(DeviceParams));
  if (const std::string file = Host().FileName(); !file.empty() && QFileInfo::exists(Q(file))) {
    Host().ReloadFile(file);
  }
  show();
  Selection.FillMakerList();
  Render();
  Host().SetTypeText(std::string(T("型号:", "Type:")) + DeviceTitle);
}

TTypeDlg::~TTypeDlg() {
  if (TypeDlg == this) TypeDlg = nullptr;
}

void TTypeDlg::Render() {
  rendering_ = true;
  const DeviceSelection &s = Selection;
  if (s.CategoryIndex >= 0 && s.CategoryIndex < kCategoryCount) RadioItems[s.CategoryIndex]->setChecked(true);
  ListBox1->clear();
  for (const std::string &maker : s.Makers) ListBox1->addItem(Q(maker));
  ListBox1->setCurrentRow(s.MakerSelected);
  ListBox2->clear();
  for (const std::string &device : s.Devices) ListBox2->addItem(Q(device));
  if (const std::string empty = s.EmptyListText(); !empty.empty()) {
    // Said in the list itself, as an item nobody can choose.
    auto *item = new QListWidgetItem(Q(empty), ListBox2);
    item->setFlags(Qt::NoItemFlags);
  }
  ListBox2->setCurrentRow(s.DeviceSelected);
  if (Edit2->text() != Q(s.SearchText)) Edit2->setText(Q(s.SearchText));
  Edit1->setText(Q(s.ProbeText));
  rendering_ = false;
}

void TTypeDlg::Radio1OnClick(int index) {
  Selection.SetCategory(index);
  Render();
}

void TTypeDlg::ListBox1Released() {
  const int row = ListBox1->currentRow();
  if (row < 0) return;
  Selection.SelectMaker(row);
  Host().MirrorsChanged();
  Render();
}

void TTypeDlg::OnChange2() {
  Selection.SetSearchText(Edit2->text().toStdString());
  Host().MirrorsChanged();
  Render();
}

void TTypeDlg::OKBtnClick() {
  if (MainForm && MainForm->RefuseWhileBusy()) return;
  const DeviceSelection &s = Selection;
  const int i = s.DeviceSelected;
  if (i < 0 || i >= static_cast<int>(s.Devices.size())) {
    ShowMessageBox(DeviceSelection::NothingChosenText());  // it did nothing and said nothing
    return;
  }
  if (!s.Devices[i].empty() && s.Devices[i][0] == '-') return;  // a separator
  hide();
  Selection.OKBtnClick();
}

// The probe is an operation of the programmer: through the runner, its
// result shown on the GUI thread.
void TTypeDlg::MFRClick() {
  QPointer<TTypeDlg> self(this);
  const bool started = StartOperation([] { kiv::MFRClick(); }, [self] {
    QMetaObject::invokeMethod(qApp, [self] { if (self) self->Edit1->setText(Q(Selection.ProbeText)); },
                              Qt::AutoConnection);
  });
  if (!started) ShowMessageBox(BusyText());
}

void TTypeDlg::closeEvent(QCloseEvent *e) {
  Selection.CloseDeviceList();
  hide();
  e->accept();
}

bool TTypeDlg::eventFilter(QObject *o, QEvent *e) {
  if ((o == ListBox1 && e->type() == QEvent::KeyRelease) ||
      (o == ListBox1->viewport() && e->type() == QEvent::MouseButtonRelease)) {
    ListBox1Released();
  }
  return QDialog::eventFilter(o, e);
}

void CreateTypeDlg() {
  if (Ep3) SetProgrammerModel(Ep3->Model, ModelText);
  if (MainForm) InstallSelection(*MainForm);
  new TTypeDlg(MainForm);
}

void SelTypeClick() {
  if (!TypeDlg) return;
  TypeDlg->show();
  TypeDlg->raise();
  Selection.FillMakerList();
  TypeDlg->Render();
}

void InstallSelection(TMainForm &main) {
  g_host = std::make_unique<MainWindowHost>(main);
  SetSelectionHost(g_host.get());
  auto bind = [&main](const char *handler, std::function<void()> f) { main.Bind(handler, std::move(f)); };
  bind("SelTypeClick", [] { SelTypeClick(); });
  bind("ProgClick", [] { ProgClick(); });
  bind("BeforClick", [&main] {
    main.FileWin1Click();
    main.WindowTile();
    BeforClick();
  });
  bind("IDClick", [] {
    const bool started = StartOperation([] { IDClick(); }, [] {
      QMetaObject::invokeMethod(qApp, [] { if (TypeDlg) TypeDlg->Edit1->setText(Q(Selection.ProbeText)); },
                                Qt::AutoConnection);
    });
    if (!started) ShowMessageBox(BusyText());
  });
  QObject::connect(&main, &TMainForm::Closing, &main, [] { SaveSettings(); });
}

}  // namespace kiv
