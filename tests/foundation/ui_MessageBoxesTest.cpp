/*
 * Tests the Qt message boxes without a user. A box blocks its caller until it is answered, so each
 * test first calls WhenBoxShows, whose timer then fires inside the box's own event loop, reads the
 * box and clicks a button. The fixture installs the Qt service before each test and removes it
 * afterwards.
 */
#include "foundation/ui/MessageBoxes.h"

#include "foundation/GbkText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Acts on the message box once it is shown (polling, bounded by the box's
// own modal loop).
void WhenBoxShows(std::function<void(QMessageBox*)> act) {
  // The timer must outlive this function, so it is on the heap and frees itself once it has acted.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
    // The cast gives null while no modal message box is up, and the timer simply tries again 10 ms
    // later.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Stopped before acting, so a later tick cannot act a second time.
      timer->stop();
      timer->deleteLater();
      act(box);
    }
  });
  timer->start();
}

class QtMessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override { InstallQtMessageBoxService(); }
  void TearDown() override { SetMessageBoxService(nullptr); }
};

TEST_F(QtMessageBoxes, AskYesNoShowsQuestionAndReturnsTheAnswer) {
  for (bool yes : {true, false}) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Capturing locals by reference works because AskYesNo returns only after the click, while
    // they still exist.
    WhenBoxShows([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    EXPECT_EQ(AskYesNo(nullptr, "你确定退出 Dexaro ?"_gbk), yes);
    EXPECT_EQ(title, QString::fromUtf8("询问"));
    EXPECT_EQ(text, QString::fromUtf8("你确定退出 Dexaro ?"));
    EXPECT_EQ(icon, QMessageBox::Question);
  }
}

TEST_F(QtMessageBoxes, ShowInfoShowsInformation) {
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WhenBoxShows([&](QMessageBox* box) {
    title = box->windowTitle();
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  ShowInfo(nullptr, "done");
  EXPECT_EQ(title, QString::fromUtf8("信息"));
  EXPECT_EQ(icon, QMessageBox::Information);
}

// Texts carry server data: markup is shown as written.
TEST_F(QtMessageBoxes, TextsAreShownAsPlainText) {
  // Starts with the opposite value, so the check cannot pass unless the box was really read.
  Qt::TextFormat format = Qt::RichText;
  WhenBoxShows([&](QMessageBox* box) {
    format = box->textFormat();
    box->button(QMessageBox::Ok)->click();
  });
  ShowInfo(nullptr, "<b>bold</b>");
  EXPECT_EQ(format, Qt::PlainText);
}

// A call from another thread shows its box on the user-interface thread and
// returns the answer there.
TEST_F(QtMessageBoxes, CallFromAnotherThreadIsCarriedToTheUiThread) {
  QThread* shownOn = nullptr;
  WhenBoxShows([&](QMessageBox* box) {
    shownOn = QThread::currentThread();
    box->button(QMessageBox::Yes)->click();
  });
  // -1 means no answer yet; the worker stores 1 for yes or 0 for no.
  std::atomic<int> answer{-1};
  std::unique_ptr<QThread> worker(QThread::create([&] { answer = AskYesNo(nullptr, "from worker") ? 1 : 0; }));
  worker->start();
  // The box needs this thread's event loop while the worker waits for its answer, so events are
  // processed here before wait(); waiting first would leave each thread waiting for the other.
  QElapsedTimer t;
  t.start();
  while (answer < 0 && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker->wait();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(shownOn, QApplication::instance()->thread());
}

}  // namespace
