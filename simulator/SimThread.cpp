/*
 * Runs one QObject on a thread of its own and carries calls to it through that thread's event
 * loop, either queued or waited for.
 */
#include "simulator/SimThread.h"

#include <QObject>
#include <QThread>

SimThread::~SimThread() { Stop(nullptr); }

bool SimThread::Start(QObject* core, const QString& name, const std::function<bool()>& setup) {
  m_Thread = new QThread;
  m_Thread->setObjectName(name);
  m_Core = core;
  m_Core->moveToThread(m_Thread);
  m_Thread->start();
  bool ok = false;
  Run([&] { ok = setup(); });
  return ok;
}

void SimThread::Stop(const std::function<void()>& teardown) {
  if (!m_Thread) return;
  if (teardown) Run(teardown);
  m_Thread->quit();
  m_Thread->wait();
  // Deleted only after wait(), when nothing runs on the core any more.
  delete m_Core;
  m_Core = nullptr;
  delete m_Thread;
  m_Thread = nullptr;
}

void SimThread::Post(std::function<void()> fn) {
  if (!m_Core) return;
  QMetaObject::invokeMethod(m_Core, std::move(fn), Qt::QueuedConnection);
}

void SimThread::Run(const std::function<void()>& fn) {
  if (!m_Core) return;
  // A blocking queued call from the thread to itself would wait forever.
  if (QThread::currentThread() == m_Thread) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(m_Core, fn, Qt::BlockingQueuedConnection);
}
