#include "SimThread.h"

#include <QObject>
#include <QThread>

SimThread::~SimThread() { Stop(nullptr); }

bool SimThread::Start(QObject* Core, const QString& Name, const std::function<bool()>& Setup) {
  thread_ = new QThread;
  thread_->setObjectName(Name);
  core_ = Core;
  core_->moveToThread(thread_);
  thread_->start();
  bool ok = false;
  Run([&] { ok = Setup(); });
  return ok;
}

void SimThread::Stop(const std::function<void()>& Teardown) {
  if (!thread_) return;
  if (Teardown) Run(Teardown);
  thread_->quit();
  thread_->wait();
  delete core_;
  core_ = nullptr;
  delete thread_;
  thread_ = nullptr;
}

void SimThread::Post(std::function<void()> Fn) {
  if (!core_) return;
  QMetaObject::invokeMethod(core_, std::move(Fn), Qt::QueuedConnection);
}

void SimThread::Run(const std::function<void()>& Fn) {
  if (!core_) return;
  if (QThread::currentThread() == thread_) {
    Fn();
    return;
  }
  QMetaObject::invokeMethod(core_, Fn, Qt::BlockingQueuedConnection);
}
