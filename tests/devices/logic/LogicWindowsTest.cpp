// The JEDEC fuse-map window and the SVF window as the user sees them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <cstring>

#include "devices/common/DeviceForm.h"
#include "devices/logic/PldFile.h"
#include "devices/logic/SvfFile.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

using namespace kiv;

namespace {

class PldWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(DataBuffer, '0', 4000);
    EnsurePldFileW();
  }
  void TearDown() override { delete PldFileW; }
  QString Line(int i) { return PldFileW->RichEdit1->document()->findBlockByNumber(i).text(); }
  void PutCaret(int line, int column) {
    QTextCursor c(PldFileW->RichEdit1->document()->findBlockByNumber(line));
    c.setPosition(c.position() + column);
    PldFileW->RichEdit1->setTextCursor(c);
  }
  QColor ColourAt(int line, int column) {
    QTextCursor c(PldFileW->RichEdit1->document()->findBlockByNumber(line));
    c.setPosition(c.position() + column + 1);  // the format of the character before
    return c.charFormat().foreground().color();
  }
};

TEST_F(PldWindowTest, ShowsTheMapAndItsChecksum) {
  ASSERT_NE(PldFileW, nullptr);
  EXPECT_EQ(PldFileW->objectName(), "PldFileW");
  std::memset(DataBuffer, '1', 2048);
  PldFileW->ShowFuseMap();
  EXPECT_EQ(PldFileW->RichEdit1->document()->blockCount(), 70);
  EXPECT_EQ(Line(1), "L0032 " + QString(32, '1'));
  EXPECT_EQ(Line(64), "L2048 " + QString(32, '0'));
  EXPECT_EQ(PldFileW->Edit2->text(), "ff00");
  EXPECT_EQ(PldFileW->Edit1->text(), "0 ");
  EXPECT_EQ(PldFileW->FuseCount, 2240);
  EXPECT_EQ(PldFileW->width(), 520);
  // The frame and the tools (the logic analyser) see it, made as a JEDEC
  // load makes it, with no PLD form opened.
  EXPECT_TRUE(DeviceForm::DataWindowExists(DataWindow::FuseMap));
  delete PldFileW;
  EXPECT_FALSE(DeviceForm::DataWindowExists(DataWindow::FuseMap));
  EnsurePldFileW();
}

TEST_F(PldWindowTest, TypedFusesShowInRedUntilTheNextRedraw) {
  PldFileW->ShowFuseMap();
  PutCaret(2, 6);
  EXPECT_EQ(PldFileW->Edit1->text(), "64 ");
  QTest::keyClick(PldFileW->RichEdit1, Qt::Key_1);
  EXPECT_EQ(DataBuffer[64], '1');
  EXPECT_EQ(PldFileW->Edit1->text(), "65 ");
  EXPECT_EQ(Line(2).mid(6, 2), "10");
  EXPECT_EQ(ColourAt(2, 6), QColor(Qt::red));

  PutCaret(2, 2);  // on the number: nothing changes
  QTest::keyClick(PldFileW->RichEdit1, Qt::Key_1);
  QTest::keyClick(PldFileW->RichEdit1, Qt::Key_A);
  EXPECT_EQ(Line(2).left(6), "L0064 ");

  QTest::keyClick(PldFileW->RichEdit1, Qt::Key_Home);  // redraws: the mark is black again
  EXPECT_NE(ColourAt(2, 6), QColor(Qt::red));
  EXPECT_EQ(Line(2).mid(6, 1), "1");
}

TEST_F(PldWindowTest, BadJedecFileLeavesTheMap) {
  DataBuffer[5] = '1';
  const std::string path = testing::TempDir() + "bad.jed";
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs("*L0000 0000", f);
  std::fclose(f);
  EXPECT_EQ(PldFileW->LoadJedec(path).error, FileError::Truncated);
  EXPECT_EQ(DataBuffer[5], '1');
  EXPECT_EQ(PldFileW->LoadJedec(testing::TempDir() + "none.jed").error, FileError::CannotOpen);
}

TEST(SvfWindow, ShowsTheTextAndTheCaretLine) {
  TSvfFileW *w = EnsureSvfFileW();
  w->LoadLines({"// header", "SIR 8 TDI (fe);", "RUNTEST 20000 TCK;"});
  EXPECT_EQ(w->LineCount(), 3);
  EXPECT_EQ(w->Line(2), "RUNTEST 20000 TCK;");
  QTest::keyClick(w->RichEdit1, Qt::Key_Down);
  QTest::keyClick(w->RichEdit1, Qt::Key_Down);
  EXPECT_EQ(w->Panel1->text(), "Line:3");
  QTest::keyClick(w->RichEdit1, Qt::Key_Return);  // Enter breaks no line
  EXPECT_EQ(w->LineCount(), 3);
  delete w;
  EXPECT_EQ(SvfFileW, nullptr);
}

}  // namespace
