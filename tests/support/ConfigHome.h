#pragma once
// The settings store in a folder of a test's own: XDG_CONFIG_HOME points at a fresh
// folder while the object lives, and gets its old value back after.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/doubles/QtApp.h"

namespace testsupport {

class ConfigHome {
 public:
  ConfigHome() : m_old(qgetenv("XDG_CONFIG_HOME")) {
    EXPECT_TRUE(m_dir.isValid());
    PointAt(m_dir.path());
  }
  ~ConfigHome() {
    if (m_old.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", m_old);
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

  /// Points XDG_CONFIG_HOME elsewhere until the object ends.
  void PointAt(const QString& path) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(path)); }
  QString path() const { return m_dir.path(); }
  /// The settings file Kanora keeps there.
  QString settingsFile() const { return m_dir.path() + QStringLiteral("/Vestrel/Kanora.conf"); }

 private:
  QTemporaryDir m_dir;
  QByteArray m_old;
};

/// A test over the real settings store in a ConfigHome of its own.
class ConfigHomeTest : public testing::Test {
 protected:
  void SetUp() override { EnsureQApplication(); }
  void SetHome(const QString& path) { m_home.PointAt(path); }
  QString home() const { return m_home.path(); }
  QString file() const { return m_home.settingsFile(); }

  ConfigHome m_home;
};

}  // namespace testsupport
