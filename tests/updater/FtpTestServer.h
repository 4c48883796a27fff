// A real FTP server for the updater's integration tests: tests/updater/
// ftp_server.py (pyftpdlib) run by /usr/bin/python3 on 127.0.0.1, port 0,
// serving a folder of the test. It logs every command line the client sends.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TFtpTestServer {
 public:
  // extraArgs: fault options of the script ("--no-size", "--cut", "a:10"...).
  explicit TFtpTestServer(const QString& root, const QStringList& extraArgs = {}) {
    m_LogPath = m_LogDir.filePath("commands.log");
    QStringList args{QStringLiteral(DEXARO_SOURCE_DIR "/tests/updater/ftp_server.py"), "--root", root, "--log",
                     m_LogPath};
    args += extraArgs;
    m_Proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_Proc.start("/usr/bin/python3", args);
    if (!m_Proc.waitForStarted(10000)) {
      ADD_FAILURE() << "FTP test server did not start";
      return;
    }
    QByteArray line;
    while (!line.contains('\n') && m_Proc.waitForReadyRead(20000)) line += m_Proc.readAllStandardOutput();
    if (!line.startsWith("PORT ")) {
      ADD_FAILURE() << "FTP test server gave no port: " << line.toStdString()
                    << m_Proc.readAllStandardError().toStdString();
      return;
    }
    m_Port = line.mid(5).trimmed().toInt();
  }

  ~TFtpTestServer() {
    if (m_Proc.state() != QProcess::NotRunning) {
      m_Proc.kill();
      m_Proc.waitForFinished(10000);
    }
  }

  TFtpTestServer(const TFtpTestServer&) = delete;
  TFtpTestServer& operator=(const TFtpTestServer&) = delete;

  int Port() const { return m_Port; }

  // The command lines received so far, as raw bytes, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    QFile f(m_LogPath);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& l : f.readAll().split('\n'))
      if (!l.isEmpty()) out.push_back(l.toStdString());
    return out;
  }

  // Command lines that start with the verb (e.g. "RETR").
  std::vector<std::string> CommandsOf(const std::string& verb) const {
    std::vector<std::string> out;
    for (const std::string& c : Commands())
      if (c.size() >= verb.size() && c.compare(0, verb.size(), verb) == 0 &&
          (c.size() == verb.size() || c[verb.size()] == ' '))
        out.push_back(c);
    return out;
  }

  // No command that writes, deletes, renames or makes anything on the server.
  void ExpectNoWrites() const {
    for (const char* verb :
         {"STOR", "STOU", "APPE", "DELE", "RNFR", "RNTO", "MKD", "XMKD", "RMD", "XRMD", "SITE"})
      EXPECT_TRUE(CommandsOf(verb).empty()) << "client sent " << verb;
  }

 private:
  QTemporaryDir m_LogDir;
  QString m_LogPath;
  QProcess m_Proc;
  int m_Port = 0;
};
