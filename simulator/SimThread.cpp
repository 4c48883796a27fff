#include "SimThread.h"

#include <QObject>
#include <QThread>

SimThread::~SimThread() { Stop(nullptr); }

bool SimThread::Start(QObject* Core, const QString& Name, const std::function<bool()>& Setup) {
  m_Thread = new QThread;
  m_Thread->setObjectName(Name);
  m_Core = Core;
  m_Core->moveToThread(m_Thread);
  m_Thread->start();
  bool ok = false;
  Run([&] { ok = Setup(); });
  return ok;
}

void SimThread::Stop(const std::function<void()>& Teardown) {
  if (!m_Thread) return;
  if (Teardown) Run(Teardown);
  m_Thread->quit();
  m_Thread->wait();
  delete m_Core;
  m_Core = nullptr;
  delete m_Thread;
  m_Thread = nullptr;
}

void SimThread::Post(std::function<void()> Fn) {
  if (!m_Core) return;
  QMetaObject::invokeMethod(m_Core, std::move(Fn), Qt::QueuedConnection);
}

void SimThread::Run(const std::function<void()>& Fn) {
  if (!m_Core) return;
  if (QThread::currentThread() == m_Thread) {
    Fn();
    return;
  }
  QMetaObject::invokeMethod(m_Core, Fn, Qt::BlockingQueuedConnection);
}
