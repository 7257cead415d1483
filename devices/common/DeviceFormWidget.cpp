#include "devices/common/DeviceFormWidget.h"
#include "shell/QtText.h"
#include "link/ui/PlacementPicture.h"

#include <QApplication>
#include <QWindow>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <algorithm>

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/common/FormRegistration.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/BusyFollower.h"
#include "shell/Operation.h"

namespace kiv {

static QWidget *MainWindow();

namespace {

QStringList QList(const std::vector<std::string> &items) {
  QStringList l;
  for (const std::string &i : items) l << Q(i);
  return l;
}

// The label of a control that has one (edits, grids, lists), by its designer name.
QLabel *ControlLabel(const Control &c, std::map<std::string, QWidget *> &widgets) {
  if (c.label.empty()) return nullptr;
  auto *label = new QLabel(Q(c.label));
  if (!c.labelName.empty()) {
    label->setObjectName(Q(c.labelName));
    widgets[c.labelName] = label;
  }
  return label;
}

// Grid cells <- the model: size, texts, colours, the current cell.
void ShowGrid(QTableWidget *t, const GridCells &g) {
  QSignalBlocker block(t);
  if (t->columnCount() != g.cols) t->setColumnCount(g.cols);
  if (t->rowCount() != g.rows) t->setRowCount(g.rows);
  const QColor fixed = t->palette().color(QPalette::Button);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c) {
      QTableWidgetItem *item = t->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        t->setItem(r, c, item);
      }
      const QString text = Q(g.text[g.Index(c, r)]);
      if (item->text() != text) item->setText(text);
      Qt::ItemFlags flags = Qt::ItemIsEnabled;
      if (!g.Fixed(c, r)) {
        flags |= Qt::ItemIsSelectable;
        if (g.editable) flags |= Qt::ItemIsEditable;
      }
      if (item->flags() != flags) item->setFlags(flags);
      const uint32_t argb = g.colour[g.Index(c, r)];
      const QBrush brush = (argb >> 24) ? QBrush(QColor::fromRgba(argb))
                           : g.Fixed(c, r) ? QBrush(fixed) : QBrush();
      if (item->background() != brush) item->setBackground(brush);
    }
  if (g.Inside(g.col, g.row) && (t->currentRow() != g.row || t->currentColumn() != g.col))
    t->setCurrentCell(g.row, g.col);
}

// A grid shown whole: its columns and rows sized to their texts, and the box
// exactly as large as all of them.
void FitWhole(QTableWidget *t) {
  t->resizeColumnsToContents();
  t->resizeRowsToContents();
  const int least = t->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 12;  // a cell to click
  int w = 2 * t->frameWidth(), h = 2 * t->frameWidth();
  for (int c = 0; c < t->columnCount(); ++c) {
    if (t->columnWidth(c) < least) t->setColumnWidth(c, least);
    w += t->columnWidth(c);
  }
  for (int r = 0; r < t->rowCount(); ++r) h += t->rowHeight(r);
  t->setFixedSize(w, h);
}

void ShowItems(QComboBox *b, const Control &c) {
  QSignalBlocker block(b);
  if (b->isEditable() != c.editable) b->setEditable(c.editable);
  QStringList now;
  for (int i = 0; i < b->count(); ++i) now << b->itemText(i);
  if (now != QList(c.items)) {
    b->clear();
    b->addItems(QList(c.items));
  }
  if (b->currentIndex() != c.itemIndex) b->setCurrentIndex(c.itemIndex);
  if (c.editable && b->currentText() != Q(c.text)) b->setEditText(Q(c.text));
}

void ShowItems(QListWidget *l, const Control &c) {
  QSignalBlocker block(l);
  QStringList now;
  for (int i = 0; i < l->count(); ++i) now << l->item(i)->text();
  if (now != QList(c.items)) {
    l->clear();
    l->addItems(QList(c.items));
  }
  if (l->currentRow() != c.itemIndex) l->setCurrentRow(c.itemIndex);
}

void ShowPicture(QLabel *l, const Control &c) {
  QPixmap pixmap;
  const Picture &p = c.picture;
  if (p.placement.leads > 0) {
    pixmap = QPixmap::fromImage(RenderPlacement(p.placement));
  } else if (!p.argb.empty()) {
    const QImage image(reinterpret_cast<const uchar *>(p.argb.data()), p.width, p.height,
                       p.width * 4, QImage::Format_ARGB32);
    pixmap = QPixmap::fromImage(image.copy());
  } else if (!p.file.empty()) {
    pixmap.load(Q(p.file));
  }
  l->setPixmap(pixmap);
  if (c.width > 0 && c.height > 0) l->setFixedSize(c.width, c.height);
}

// The message line: a read-only box of kMessageLines lines that wraps its
// text (at word boundaries, inside a word that is wider than the box), at
// least kMessageColumns average characters wide.  Its size never follows its
// text: a new message leaves the form as it is, and nothing moves under the
// user's mouse.  A text longer than the box scrolls, and the tool tip holds it
// all.
class MessageLine : public QPlainTextEdit {
 public:
  static constexpr int kMessageLines = 3;
  static constexpr int kMessageColumns = 48;

  MessageLine() {
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(LinesHeight());
    setMinimumWidth(fontMetrics().averageCharWidth() * kMessageColumns + Margins());
  }
  void Show(const QString &text) {
    if (toPlainText() == text) return;
    setPlainText(text);
    setToolTip(text);
    verticalScrollBar()->setValue(0);
  }
  QSize sizeHint() const override { return QSize(minimumWidth(), LinesHeight()); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  int Margins() const {
    return 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin()) + contentsMargins().left() +
           contentsMargins().right();
  }
  int LinesHeight() const {
    return kMessageLines * fontMetrics().lineSpacing() + 2 * frameWidth() +
           2 * static_cast<int>(document()->documentMargin()) + contentsMargins().top() + contentsMargins().bottom() + 2;
  }
};

// Places controls two to a row; an edit takes a whole row with its label.
// Into a group box's grid at once; the form's own rows are kept as cells
// (FormCell) and laid out in columns later (DeviceFormWidget::Flow).
struct GridFiller {
  QGridLayout *grid = nullptr;
  std::vector<std::vector<FormCell>> *rows = nullptr;
  int row = 0;
  int col = 0;
  void Put(QWidget *w, int column, int span) {
    if (grid) {
      grid->addWidget(w, row, column, 1, span);
      return;
    }
    if (rows->size() <= static_cast<size_t>(row)) rows->resize(row + 1);
    (*rows)[row].push_back(FormCell{w, column, span});
  }
  void Wide(QWidget *label, QWidget *w) {
    if (col) { ++row; col = 0; }
    if (label) Put(label, 0, 1);
    Put(w, label ? 1 : 0, label ? 3 : 4);
    ++row;
  }
  void Cell(QWidget *w) {
    Put(w, col * 2, 2);
    if (++col == 2) { col = 0; ++row; }
  }
};

// The height a block takes in a column: its shown widgets' (each grid row
// as tall as its tallest cell), with the layout's spacing.
int BlockHeight(const std::vector<std::vector<FormCell>> &rows, QWidget *group, int spacing) {
  if (group) return group->isHidden() ? 0 : std::max(group->sizeHint().height(), group->minimumSizeHint().height()) + spacing;
  int h = 0;
  for (const auto &row : rows) {
    int tallest = -1;
    for (const FormCell &c : row)
      if (!c.widget->isHidden())
        tallest = std::max({tallest, c.widget->sizeHint().height(), c.widget->minimumSizeHint().height()});
    if (tallest >= 0) h += tallest + spacing;
  }
  return h;
}

}  // namespace

DeviceFormWidget::DeviceFormWidget(DeviceForm &form, QWidget *parent)
    : KeptPlace<QDialog>(parent), form_(form) {
  setObjectName(Q(form.FormClass()));
  setModal(false);
  Build();
  form_.SetView(this);
  // Any operation of the program makes this form's boxes read-only.
  busyFollower_ = new BusyFollower([this](bool) { ApplyBusy(); }, this);
}

DeviceFormWidget::~DeviceFormWidget() {
  delete busyFollower_;
  if (form_.Busy()) WaitForOperation();
  form_.SetView(nullptr);
}

QWidget *DeviceFormWidget::ControlWidget(const std::string &name) const {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

void DeviceFormWidget::Build() {
  // The controls sit in a scroll area, so a form taller (or wider) than the
  // screen keeps its title bar and its lower controls within reach.
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("FormScroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget;
  auto *frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(scroll_);
  // The controls in columns (Flow); grids shown whole in a column of their
  // own beside them.
  auto *columns = new QHBoxLayout(content);
  columns_ = columns;
  QVBoxLayout *side = nullptr;
  std::map<std::string, GridFiller> fillers;
  fillers.emplace("", GridFiller{nullptr, &rows_});

  for (const std::string &name : form_.ControlNames()) {
    Control c = form_.GetControl(name);
    auto fit = fillers.find(c.group);
    GridFiller &fill = fit != fillers.end() ? fit->second : fillers.at("");
    QWidget *w = nullptr;
    switch (c.kind) {
      case ControlKind::Button: {
        auto *b = new QPushButton(Q(c.caption));
        connect(b, &QPushButton::clicked, this, [this, name] { ButtonClicked(name); });
        fill.Cell(b);
        w = b;
        break;
      }
      case ControlKind::CheckBox: {
        auto *b = new QCheckBox(Q(c.caption));
        b->setChecked(c.checked);
        connect(b, &QCheckBox::toggled, this, [this, name](bool on) {
          if (form_.Checked(name) == on) return;
          form_.SetChecked(name, on);
          form_.Changed(name);
        });
        fill.Cell(b);
        w = b;
        break;
      }
      case ControlKind::RadioGroup: {
        auto *g = new QGroupBox(Q(c.caption));
        auto *v = new QVBoxLayout(g);
        auto *bg = new QButtonGroup(g);
        for (size_t i = 0; i < c.items.size(); ++i) {
          auto *r = new QRadioButton(Q(c.items[i]));
          r->setObjectName(Q(name + "_" + std::to_string(i)));
          bg->addButton(r, static_cast<int>(i));
          v->addWidget(r);
          if (static_cast<int>(i) == c.itemIndex) r->setChecked(true);
        }
        connect(bg, &QButtonGroup::idClicked, this, [this, name](int id) {
          if (form_.ItemIndex(name) == id) return;
          form_.SetItemIndex(name, id);
          form_.Changed(name);
        });
        fill.Cell(g);
        w = g;
        break;
      }
      case ControlKind::Edit:
      case ControlKind::ReadOnlyEdit: {
        if (name == form_.MessageControl()) {
          // The program's output line, read-only even where the form made it
          // an edit (typing into it changed nothing).
          auto *m = new MessageLine;
          m->Show(Q(c.text));
          fill.Wide(ControlLabel(c, widgets_), m);
          w = m;
          break;
        }
        auto *e = new QLineEdit(Q(c.text));
        e->setReadOnly(c.kind == ControlKind::ReadOnlyEdit);
        if (c.kind == ControlKind::ReadOnlyEdit) e->setFocusPolicy(Qt::NoFocus);
        QLabel *label = ControlLabel(c, widgets_);
        if (c.kind == ControlKind::Edit) {
          connect(e, &QLineEdit::textEdited, this,
                  [this, name](const QString &t) { form_.SetText(name, t.toStdString()); });
          // Leaving the box or Enter: OnExit / OnKeyDown 13.
          connect(e, &QLineEdit::editingFinished, this, [this, name] { form_.Changed(name); });
        }
        fill.Wide(label, e);
        w = e;
        break;
      }
      case ControlKind::ProgressBar: {
        auto *p = new QProgressBar;
        p->setRange(0, c.maximum > 0 ? c.maximum : 1);
        p->setValue(c.value);
        p->setTextVisible(false);
        fill.Wide(nullptr, p);
        w = p;
        break;
      }
      case ControlKind::Label: {
        auto *l = new QLabel(Q(c.caption));
        fill.Wide(nullptr, l);
        w = l;
        break;
      }
      case ControlKind::GroupBox: {
        auto *g = new QGroupBox(Q(c.caption));
        auto *grid = new QGridLayout(g);
        fillers.emplace(name, GridFiller{grid});
        if (c.group.empty()) groups_.push_back(g);
        else fill.Wide(nullptr, g);
        w = g;
        break;
      }
      case ControlKind::Grid: {
        auto *t = new QTableWidget;
        t->horizontalHeader()->hide();
        t->verticalHeader()->hide();
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
        ShowGrid(t, c.grid);
        connect(t, &QTableWidget::cellClicked, this,
                [this, name](int row, int col) { form_.ClickCell(name, col, row); });
        connect(t, &QTableWidget::itemChanged, this, [this, name](QTableWidgetItem *item) {
          const int row = item->row(), col = item->column();
          // The edited cell becomes the current one, then the grid's onChange.
          form_.SetCell(name, col, row, item->text().toStdString());
          form_.SetCurrentCell(name, col, row);
          form_.Changed(name);
        });
        if (c.whole) {
          t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
          t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
          FitWhole(t);
          if (!side) {
            side = new QVBoxLayout;
            columns->addLayout(side);
          }
          if (QLabel *label = ControlLabel(c, widgets_)) side->addWidget(label);
          side->addWidget(t);
        } else {
          fill.Wide(ControlLabel(c, widgets_), t);
        }
        w = t;
        break;
      }
      case ControlKind::ComboBox: {
        auto *b = new QComboBox;
        ShowItems(b, c);
        connect(b, &QComboBox::activated, this, [this, name](int index) {
          form_.SetItemIndex(name, index);
          form_.Changed(name);
        });
        if (b->lineEdit()) {
          connect(b->lineEdit(), &QLineEdit::textEdited, this, [this, name](const QString &t) {
            form_.SetText(name, t.toStdString());
            form_.Changed(name);
          });
        }
        fill.Wide(ControlLabel(c, widgets_), b);
        w = b;
        break;
      }
      case ControlKind::ListBox: {
        auto *l = new QListWidget;
        ShowItems(l, c);
        connect(l, &QListWidget::currentRowChanged, this, [this, name](int row) {
          if (form_.ItemIndex(name) == row) return;
          form_.SetItemIndex(name, row);
          form_.Changed(name);
        });
        fill.Wide(ControlLabel(c, widgets_), l);
        w = l;
        break;
      }
      case ControlKind::Log: {
        auto *e = new QPlainTextEdit;
        e->setReadOnly(true);
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        ShowLines(e, c);
        fill.Wide(nullptr, e);
        w = e;
        break;
      }
      case ControlKind::Image: {
        auto *l = new QLabel;
        ShowPicture(l, c);
        fill.Wide(nullptr, l);
        w = l;
        break;
      }
    }
    if (w) {
      w->setObjectName(Q(name));
      w->setEnabled(c.enabled);
      w->setVisible(c.visible);
      widgets_[name] = w;
    }
  }
  if (side) side->addStretch(1);
  // The form's rows in blocks that a column break may fall between: a run of
  // rows up to a group box's place, each top group box.
  for (size_t r = 0; r < rows_.size(); ++r) blocks_.push_back(FormBlock{r, r + 1, nullptr});
  for (QGroupBox *g : groups_) blocks_.push_back(FormBlock{0, 0, g});
  Flow(std::vector<int>(blocks_.size(), 0));
  scroll_->setWidget(content);
  setWindowTitle(Q(form_.Caption()));
  FitToScreen();
}

// Lays the blocks out, block i in column `column[i]`: each column a grid of
// its rows (their labels lined up) and its group boxes, top to bottom.
void DeviceFormWidget::Flow(const std::vector<int> &column) {
  if (column == flowed_) return;
  for (QLayout *l : flowLayouts_) {
    columns_->removeItem(l);
    delete l;  // its items and grids, not the widgets
  }
  flowLayouts_.clear();
  const int count = column.empty() ? 1 : *std::max_element(column.begin(), column.end()) + 1;
  for (int k = 0; k < count; ++k) {
    auto *v = new QVBoxLayout;
    QGridLayout *grid = nullptr;
    int gridRow = 0;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      if (column[i] != k) continue;
      const FormBlock &b = blocks_[i];
      if (b.group) {
        v->addWidget(b.group);
        grid = nullptr;
        continue;
      }
      if (!grid) {
        grid = new QGridLayout;
        v->addLayout(grid);
        gridRow = 0;
      }
      for (size_t r = b.firstRow; r < b.endRow; ++r, ++gridRow)
        for (const FormCell &c : rows_[r]) grid->addWidget(c.widget, gridRow, c.column, 1, c.span);
    }
    v->addStretch(1);
    columns_->insertLayout(k, v);
    flowLayouts_.push_back(v);
  }
  flowed_ = column;
}

// The blocks in as few columns as let the form's height fit `height`, the
// columns as even as they can be; one column when the screen is narrower
// than two.  A block taller than the room has a column of its own (and the
// form scrolls).
std::vector<int> DeviceFormWidget::Columns(int height, int width) const {
  const int spacing = std::max(columns_->spacing(), 6);
  std::vector<int> heights;
  int total = 0, tallest = 0;
  for (const FormBlock &b : blocks_) {
    std::vector<std::vector<FormCell>> rows(rows_.begin() + b.firstRow, rows_.begin() + b.endRow);
    heights.push_back(BlockHeight(rows, b.group, spacing));
    total += heights.back();
    tallest = std::max(tallest, heights.back());
  }
  auto pack = [&](int cap) {
    std::vector<int> column(blocks_.size(), 0);
    int k = 0, used = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
      if (used > 0 && used + heights[i] > cap) {
        ++k;
        used = 0;
      }
      column[i] = k;
      used += heights[i];
    }
    return column;
  };
  auto columnsOf = [](const std::vector<int> &c) { return c.empty() ? 1 : c.back() + 1; };
  std::vector<int> fit = pack(std::max(height, tallest));
  const int count = columnsOf(fit);
  if (count == 1) return fit;
  // The widest column as wide as the widest control: no more columns than
  // the screen's width holds.
  int columnWidth = 0;
  for (const auto &row : rows_)
    for (const FormCell &c : row) columnWidth = std::max(columnWidth, c.widget->sizeHint().width() * 4 / c.span);
  for (QGroupBox *g : groups_) columnWidth = std::max(columnWidth, g->sizeHint().width());
  if (columnWidth > 0 && count * columnWidth > width) return pack(std::max(total, tallest));
  // Even columns: the least height that still packs into `count`.
  int low = std::max(tallest, total / count), high = std::max(height, tallest);
  while (low < high) {
    const int mid = (low + high) / 2;
    if (columnsOf(pack(mid)) <= count) high = mid;
    else low = mid + 1;
  }
  return pack(low);
}

// The size the controls ask for, laid out in as many columns as the screen's
// room needs, but never more than the screen offers (less the window frame);
// what does not fit scrolls.
void DeviceFormWidget::FitToScreen() {
  QWidget *content = scroll_->widget();
  if (!content) return;
  const QSize room = ScreenRoom();
  FlowFor(room);
  QSize want = content->sizeHint().expandedTo(content->minimumSizeHint());
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (want.height() > room.height()) want = QSize(want.width() + bar, room.height());
  if (want.width() > room.width()) want = QSize(room.width(), std::min(want.height() + bar, room.height()));
  resize(want);
}

// The columns for a room: the layout's own margins come off the height, and
// a column more is taken while the laid-out form is still taller than the
// room (the blocks' heights are the widgets' wishes, the layout's a little
// more).
void DeviceFormWidget::FlowFor(const QSize &room) {
  QWidget *content = scroll_->widget();
  const QMargins m = columns_->contentsMargins();
  int height = room.height() - m.top() - m.bottom();
  for (int tries = 0; tries < 4; ++tries) {
    Flow(Columns(height, room.width() - m.left() - m.right()));
    if (!content) return;
    columns_->invalidate();
    columns_->activate();
    const int over = content->sizeHint().height() - room.height();
    if (over <= 0 || flowed_.empty()) return;
    height -= over;
  }
}

void DeviceFormWidget::showEvent(QShowEvent *event) {
  FitToScreen();
  PlaceClearOfStatus();
  QDialog::showEvent(event);
  ScheduleFit();
}

// A log shows only what was appended since it was last shown; replaced lines
// (a clear) show anew.
void DeviceFormWidget::ShowLines(QPlainTextEdit *e, const Control &c) {
  LogShown &shown = logShown_[c.name];
  if (shown.epoch != c.linesEpoch || shown.lines > c.lines.size()) {
    e->clear();
    shown = LogShown{c.linesEpoch, 0};
  }
  for (; shown.lines < c.lines.size(); ++shown.lines) e->appendPlainText(Q(c.lines[shown.lines]));
  e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
}

void DeviceFormWidget::Refresh(const std::string &name) {
  QWidget *w = ControlWidget(name);
  if (!w) return;
  Control c = form_.GetControl(name);
  switch (c.kind) {
    case ControlKind::Button:
      static_cast<QPushButton *>(w)->setText(Q(c.caption));
      break;
    case ControlKind::CheckBox: {
      auto *b = static_cast<QCheckBox *>(w);
      b->setText(Q(c.caption));
      if (b->isChecked() != c.checked) b->setChecked(c.checked);
      break;
    }
    case ControlKind::RadioGroup: {
      auto *g = static_cast<QGroupBox *>(w);
      g->setTitle(Q(c.caption));
      auto *r = g->findChild<QRadioButton *>(Q(name + "_" + std::to_string(c.itemIndex)));
      if (r && !r->isChecked()) r->setChecked(true);
      break;
    }
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: {
      if (auto *m = dynamic_cast<MessageLine *>(w)) {
        m->Show(Q(c.text));  // the form keeps its size, whatever the message
        break;
      }
      auto *e = static_cast<QLineEdit *>(w);
      if (e->text().toStdString() != c.text) {
        e->setText(Q(c.text));
        if (c.kind == ControlKind::ReadOnlyEdit) {
          // A read-only box shows its text from the start, and all of it in
          // its tool tip; the window grows (within the screen) to show it
          // whole.  The box itself never asks for more room than the form
          // has: a wider box would push the buttons out of view.
          e->setCursorPosition(0);
          e->setToolTip(Q(c.text));
          ScheduleFit();
        }
      }
      break;
    }
    case ControlKind::ProgressBar: {
      auto *p = static_cast<QProgressBar *>(w);
      p->setRange(0, c.maximum > 0 ? c.maximum : 1);
      p->setValue(std::min(std::max(c.value, 0), p->maximum()));
      break;
    }
    case ControlKind::Label:
      static_cast<QLabel *>(w)->setText(Q(c.caption));
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox *>(w)->setTitle(Q(c.caption));
      break;
    case ControlKind::Grid:
      ShowGrid(static_cast<QTableWidget *>(w), c.grid);
      if (c.whole) FitWhole(static_cast<QTableWidget *>(w));
      break;
    case ControlKind::ComboBox:
      ShowItems(static_cast<QComboBox *>(w), c);
      break;
    case ControlKind::ListBox:
      ShowItems(static_cast<QListWidget *>(w), c);
      break;
    case ControlKind::Log:
      ShowLines(static_cast<QPlainTextEdit *>(w), c);
      break;
    case ControlKind::Image:
      ShowPicture(static_cast<QLabel *>(w), c);
      break;
  }
  ApplyBusyTo(c.kind, c.enabled, w);
  if (stopShown_ && name == stoppable_) ShowRunButton();
  if (w->isVisibleTo(this) != c.visible) {
    w->setVisible(c.visible);
    ScheduleFit();
  }
  if (c.kind != ControlKind::ReadOnlyEdit && c.kind != ControlKind::ProgressBar && name != form_.MessageControl())
    ScheduleFit();
}

void DeviceFormWidget::ScheduleFit() {
  if (fitQueued_) return;
  fitQueued_ = true;
  QTimer::singleShot(0, this, [this] { GrowToContent(); });
}

// The main window's status area at its foot (the type, the good-chip
// counter, the programmer), in screen coordinates, when the main window is
// shown on screen s and the area lies in the screen's lower half; else an
// empty rectangle.
static QRect StatusAreaOn(const QScreen *s) {
  QWidget *main = MainWindow();
  if (!s || !main || !main->isVisible() || main->isMinimized() || main->screen() != s) return {};
  auto *status = main->findChild<QWidget *>(QStringLiteral("Panel3"));
  if (!status || !status->isVisible()) return {};
  const QRect area(status->mapToGlobal(QPoint(0, 0)), status->size());
  const QRect avail = s->availableGeometry();
  return area.top() > avail.top() + avail.height() / 2 ? area : QRect();
}

// Room the window frame takes, and the screen's room for the window: down to
// the main window's status area, which a form leaves in view (a form as tall
// as the screen covered the good-chip counter).
QSize DeviceFormWidget::ScreenRoom() const {
  QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QRect avail = s->availableGeometry();
  int bottom = avail.top() + avail.height();
  if (const QRect status = StatusAreaOn(s); !status.isEmpty()) bottom = std::min(bottom, status.top());
  // Room for the title bar and the frame the window manager adds.
  const int frameH = std::max(frameGeometry().height() - height(), 40);
  const int frameW = std::max(frameGeometry().width() - width(), 8);
  return QSize(avail.width() - frameW, bottom - avail.top() - frameH);
}

// The first showing of a form nobody placed: centred across the screen and
// in the room above the main window's status area, which the window manager
// would have covered.  Later showings stand where the form was (KeptPlace).
void DeviceFormWidget::PlaceClearOfStatus() {
  if (Placed() || testAttribute(Qt::WA_Moved)) return;
  QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect avail = s->availableGeometry();
  const QSize room = ScreenRoom();
  const int frameW = std::max(frameGeometry().width() - width(), 8);
  const int x = avail.left() + std::max(0, (avail.width() - width() - frameW) / 2);
  const int y = avail.top() + std::max(0, (room.height() - height()) / 2);
  move(x, y);
}

// After the controls changed (a set-up, a shown or hidden control; never a
// message, which the message line wraps): the window grows, never beyond the
// screen, until every control fits its width (no horizontal scroll bar over
// the buttons), the controls' height fits, and each read-only box shows its
// whole text.
void DeviceFormWidget::GrowToContent() {
  fitQueued_ = false;
  QWidget *content = scroll_->widget();
  if (!content || !isVisible()) return;
  const QSize room = ScreenRoom();
  FlowFor(room);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
  int wantH = std::min(hint.height(), room.height());
  const bool tall = hint.height() > room.height();
  int wantW = content->minimumSizeHint().width() + (tall ? bar : 0);
  for (auto &[name, w] : widgets_) {
    auto *e = qobject_cast<QLineEdit *>(w);
    if (!e || !e->isReadOnly() || !e->isVisible()) continue;
    const int need = e->fontMetrics().horizontalAdvance(e->text()) + 16;
    if (need > e->width()) wantW = std::max(wantW, width() + need - e->width());
  }
  wantW = std::min(wantW, room.width());
  if (wantW > width() || wantH > height()) {
    resize(std::max(wantW, width()), std::max(wantH, height()));
    KeepAboveStatus();
  }
}

// A window grown downwards over the main window's status area goes up by as
// much (never above the screen's top).
void DeviceFormWidget::KeepAboveStatus() {
  QScreen *s = screen();
  const QRect status = StatusAreaOn(s);
  if (status.isEmpty()) return;
  const QRect frame = frameGeometry();
  if (!frame.intersects(status)) return;
  const int top = std::max(s->availableGeometry().top(), frame.top() - (frame.bottom() + 1 - status.top()));
  move(frame.left(), top);
}

// While an operation runs: buttons, check boxes and radio groups disabled,
// edits read-only.
void DeviceFormWidget::ApplyBusyTo(ControlKind kind, bool enabled, QWidget *w) {
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioGroup:
    case ControlKind::Grid:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
      w->setEnabled(enabled && !busyShown_);
      break;
    case ControlKind::Edit:
      w->setEnabled(enabled);
      if (auto *e = qobject_cast<QLineEdit *>(w)) e->setReadOnly(busyShown_);
      break;
    default:
      w->setEnabled(enabled);
      break;
  }
}

void DeviceFormWidget::RefreshAll() {
  for (auto &[name, w] : widgets_) Refresh(name);
  setWindowTitle(Q(form_.Caption()));
}

void DeviceFormWidget::ControlChanged(const std::string &name) {
  if (QThread::currentThread() == thread()) {
    Refresh(name);
    return;
  }
  // From the operation: gathered, shown by one repaint kRepaintMs later.
  bool queue = false;
  {
    std::lock_guard lock(changedMutex_);
    changed_.insert(name);
    queue = !flushQueued_;
    flushQueued_ = true;
  }
  if (queue) {
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(kRepaintMs, this, [this] { FlushChanges(); }); }, Qt::QueuedConnection);
  }
}

void DeviceFormWidget::FlushChanges() {
  std::set<std::string> names;
  {
    std::lock_guard lock(changedMutex_);
    names.swap(changed_);
    flushQueued_ = false;
  }
  if (names.empty()) return;
  ++repaints_;
  for (const std::string &name : names) Refresh(name);
}

void DeviceFormWidget::CaptionChanged() {
  QMetaObject::invokeMethod(this, [this] { setWindowTitle(Q(form_.Caption())); },
                            Qt::AutoConnection);
}

// Busy while this form's operation runs (from the click on) or the runner
// runs any operation, both as they are now: a notice that arrives late shows
// the present state, never the state it was sent in.
void DeviceFormWidget::ApplyBusy() {
  const bool busy = form_.Busy() || (busyFollower_ && busyFollower_->Busy());
  if (!busy && busyShown_) FlushChanges();  // the operation's last state, at once
  busyShown_ = busy;
  // A focused button that is disabled hands the focus on to the next control,
  // and the scroll area scrolls that one into view: the form moved under the
  // pointer at every run (the button just pressed slid away).  The controls
  // stay where they are.
  QScrollBar *bars[] = {scroll_->verticalScrollBar(), scroll_->horizontalScrollBar()};
  const int at[] = {bars[0]->value(), bars[1]->value()};
  for (auto &[name, w] : widgets_) {
    const auto [kind, enabled] = form_.KindAndEnabled(name);
    ApplyBusyTo(kind, enabled, w);
  }
  ShowRunButton();
  for (int i = 0; i < 2; ++i) bars[i]->setValue(at[i]);
}

// An auto run's button is its stop while the run goes chip after chip: the
// wait box's "终止" is there only between two chips, and at the simulator's
// speed a click meant for it met the window beneath as the box closed.  The
// stop ends the run at its next wait for a chip, as "终止" does: the chip
// being made is finished and counted first.
void DeviceFormWidget::ButtonClicked(const std::string &name) {
  if (name == runningAuto_ && stopShown_) {
    stopAsked_ = true;
    RequestRunStop();
    ShowRunButton();
    return;
  }
  const bool isAuto = form_.StepKindOf(name) == StepKind::Auto;
  if (isAuto) {
    runningAuto_ = name;
    stopAsked_ = false;
  }
  if (!form_.Click(name) && isAuto && !form_.Busy()) runningAuto_.clear();
}

// The running auto's button: "停止" while the run may wait for a next chip
// (mass production ticked), disabled once the stop was asked; its own
// caption again when the run has ended.
void DeviceFormWidget::ShowRunButton() {
  const bool busy = form_.Busy() || (busyFollower_ && busyFollower_->Busy());
  if (!busy || !form_.Busy()) runningAuto_.clear();
  const bool stop = !runningAuto_.empty() && CurrentLinkUi().MassProduction();
  const std::string name = stop ? runningAuto_ : stopShown_ ? stoppable_ : std::string();
  stopShown_ = stop;
  if (stop) stoppable_ = runningAuto_;
  auto *b = qobject_cast<QPushButton *>(ControlWidget(name));
  if (!b) return;
  if (stop) {
    b->setText(Q(T("停止", "Stop")));
    b->setEnabled(!stopAsked_);
  } else {
    const auto [kind, enabled] = form_.KindAndEnabled(name);
    b->setText(Q(form_.GetControl(name).caption));
    ApplyBusyTo(kind, enabled, b);
  }
}

void DeviceFormWidget::BusyChanged(bool) {
  if (QThread::currentThread() == thread()) {
    ApplyBusy();
    return;
  }
  QMetaObject::invokeMethod(this, [this] { ApplyBusy(); }, Qt::QueuedConnection);
}

// The program's main window, which device forms stay in front of.
static QWidget *MainWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("MainForm")) return w;
  return nullptr;
}

void DeviceFormWidget::BringToFront() {
  auto front = [this] {
    if (QWidget *main = MainWindow(); main && !parentWidget()) {
      // Transient for the main window (not owned by it: the handle owns the form).
      winId();
      main->winId();
      if (windowHandle() && windowHandle()->transientParent() != main->windowHandle())
        windowHandle()->setTransientParent(main->windowHandle());
    }
    show();
    raise();
    activateWindow();
  };
  if (QThread::currentThread() == thread()) front();
  else QMetaObject::invokeMethod(this, front, Qt::QueuedConnection);
}

// The exit button: the form has run OnClose; the window only hides (the
// close box would run OnClose a second time).
void DeviceFormWidget::HideWindow() {
  if (QThread::currentThread() == thread()) hide();
  else QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
}

void DeviceFormWidget::WaitIdle() {
  WaitForOperation();
  QCoreApplication::processEvents();
  FlushChanges();
}

void DeviceFormWidget::closeEvent(QCloseEvent *event) {
  if (AnyOperationRunning()) {
    // The close is refused, not the running step: that goes on and ends as
    // it ends.
    event->ignore();
    if (form_.Busy()) ShowMessageBox(BusyText());
    return;
  }
  form_.OnClose();
  event->accept();
}

void DeviceFormWidget::reject() {
  if (AnyOperationRunning()) return;
  form_.OnClose();
  QDialog::reject();
}

// ---- handles ----

WidgetFormHandle::WidgetFormHandle(std::unique_ptr<DeviceForm> form)
    : form_(std::move(form)), widget_(std::make_unique<DeviceFormWidget>(*form_)) {}

WidgetFormHandle::~WidgetFormHandle() { widget_.reset(); }

void WidgetFormHandle::Show() {
  form_->SetSelected(true);
  widget_->BringToFront();
}

void WidgetFormHandle::Deselect() {
  form_->SetSelected(false);
  if (!form_->Busy()) widget_->hide();
}

void WidgetFormHandle::SetupDevice() {
  // The programmer serves one operation at a time (RunSetupDevice skips it
  // while one runs).
  form_->RunSetupDevice();
}

std::unique_ptr<DeviceFormHandle> HostDeviceForm(std::unique_ptr<DeviceForm> form) {
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    return std::make_unique<WidgetFormHandle>(std::move(form));
  return std::make_unique<HeadlessFormHandle>(std::move(form));
}

}  // namespace kiv
