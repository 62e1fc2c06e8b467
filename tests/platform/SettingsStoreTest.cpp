// The real settings store, $XDG_CONFIG_HOME/Vestrel/Kanora.conf, in a temporary
// XDG_CONFIG_HOME: the registry calls over it and its failures. The view's settings
// surviving a restart through it are tested with the view (tests/view/SettingsTest.cpp).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/Registry.h"
#include "tests/doubles/QtApp.h"
#include "tests/support/ConfigHome.h"

using namespace platform;

namespace {

constexpr const char* kKey = "Software\\Vestrel\\Kanora";

// Points XDG_CONFIG_HOME at a folder of its own for the test's life.
using TempConfigHome = testsupport::ConfigHomeTest;

LONG Set(RegistryApi& r, HKEY key, const char* name, const std::string& text) {
  return r.RegSetValueExA(key, name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}

// Reads a value into a buffer of `room` bytes; the text, or nothing on failure.
std::optional<std::string> Get(RegistryApi& r, HKEY key, const char* name, DWORD room = 256) {
  std::vector<char> buffer(room);
  DWORD size = room;
  if (r.RegQueryValueExA(key, name, buffer.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  EXPECT_GT(size, 0u);
  EXPECT_EQ(buffer[size - 1], '\0') << "the size counts the terminating zero";
  return std::string(buffer.data(), size - 1);
}

}  // namespace

using SettingsStore = TempConfigHome;

TEST_F(SettingsStore, OpeningTheKeyCreatesAnEmptyStore) {
  auto r = CreateSettingsRegistry();
  HKEY key = 0;
  ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  EXPECT_TRUE(QFile::exists(file()));
  EXPECT_EQ(Get(*r, key, "tempo"), std::nullopt);
  DWORD size = 256;
  char buffer[256];
  EXPECT_EQ(r->RegQueryValueExA(key, "tempo", buffer, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(r->RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(r->RegCloseKey(key), ERROR_INVALID_HANDLE) << "a key closes once";
  EXPECT_NE(r->RegCreateKeyExA(0x1234, kKey, &key), ERROR_SUCCESS) << "only the user's root";
}

TEST_F(SettingsStore, TextComesBackAsWrittenAndOutlivesTheStoreObject) {
  // Texts that QSettings would otherwise take for lists, escapes or typed values.
  const std::vector<std::string> texts = {
      "120", "-1", "", "/home/user/着メロ", "a, b", "@ByteArray(x)", "@x", "\"quoted\"",
      "back\\slash", "semi;colon", "  padded  ", "key=value", "[section]", "line\nbreak",
      std::string("\x82\xa0\x83\x81", 4) /* CP932, not UTF-8 */};
  {
    auto r = CreateSettingsRegistry();
    HKEY key = 0;
    ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    for (std::size_t i = 0; i < texts.size(); ++i)
      ASSERT_EQ(Set(*r, key, ("v" + std::to_string(i)).c_str(), texts[i]), ERROR_SUCCESS);
    ASSERT_EQ(r->RegCloseKey(key), ERROR_SUCCESS);
  }
  auto r = CreateSettingsRegistry();
  HKEY key = 0;
  ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(Get(*r, key, ("v" + std::to_string(i)).c_str()), texts[i]) << i;
  r->RegCloseKey(key);
}

TEST_F(SettingsStore, AValueThatDoesNotFitFailsWithTheSizeItNeeds) {
  auto r = CreateSettingsRegistry();
  HKEY key = 0;
  ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(Set(*r, key, "fits", std::string(255, 'a')), ERROR_SUCCESS);
  ASSERT_EQ(Set(*r, key, "long", std::string(256, 'a')), ERROR_SUCCESS);
  EXPECT_EQ(Get(*r, key, "fits"), std::string(255, 'a'));
  char buffer[256];
  DWORD size = sizeof buffer;
  EXPECT_EQ(r->RegQueryValueExA(key, "long", buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 257u);
  // Without a buffer the query only tells the size.
  size = 0;
  EXPECT_EQ(r->RegQueryValueExA(key, "long", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 257u);
  r->RegCloseKey(key);
}

TEST_F(SettingsStore, AHandEditedFileIsRead) {
  QDir().mkpath(home() + QStringLiteral("/Vestrel"));
  QFile f(file());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[General]\ntempo=150\nvelocity = 80\nHomePage=https://example.org/a,b\n");
  f.close();
  auto r = CreateSettingsRegistry();
  HKEY key = 0;
  ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  EXPECT_EQ(Get(*r, key, "tempo"), "150");
  EXPECT_EQ(Get(*r, key, "velocity"), "80");
  // An unquoted comma makes a list of the text; it is joined back, not lost.
  EXPECT_EQ(Get(*r, key, "HomePage"), "https://example.org/a,b");
  r->RegCloseKey(key);
}

TEST_F(SettingsStore, AFileBrokenByHandIsReadAsFarAsItGoesAndWrittenCleanAgain) {
  QDir().mkpath(home() + QStringLiteral("/Vestrel"));
  QFile f(file());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray garbage;
  for (int i = 0; i < 300; ++i) garbage.append(char(i * 37 % 256));
  f.write(garbage + "\n[General]\ntempo=75\n=oops\n[[bad\n");
  f.close();
  {
    auto r = CreateSettingsRegistry();
    HKEY key = 0;
    ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    EXPECT_EQ(Get(*r, key, "tempo"), "75");
    EXPECT_EQ(Set(*r, key, "velocity", "80"), ERROR_SUCCESS) << "the write went through";
    EXPECT_EQ(r->RegCloseKey(key), ERROR_SUCCESS);
  }
  QSettings written(file(), QSettings::IniFormat);
  EXPECT_EQ(written.status(), QSettings::NoError);
  EXPECT_EQ(written.value("velocity").toString(), QStringLiteral("80"));
  EXPECT_EQ(written.value("tempo").toString(), QStringLiteral("75"));
}

TEST_F(SettingsStore, APlaceThatCannotHoldTheFileRefusesTheKey) {
  // The file's path is a folder.
  QDir().mkpath(file());
  auto r = CreateSettingsRegistry();
  HKEY key = 0;
  EXPECT_NE(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);

  // The configuration folder lies under a regular file.
  QFile plain(home() + QStringLiteral("/plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  SetHome(home() + QStringLiteral("/plain/config"));
  EXPECT_NE(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
}

TEST_F(SettingsStore, AFileThatCannotBeWrittenFailsTheWrite) {
  auto r = CreateSettingsRegistry();
  HKEY key = 0;
  ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  // The file is taken away and a folder put in its place while the key is open.
  ASSERT_TRUE(QFile::remove(file()));
  ASSERT_TRUE(QDir().mkpath(file()));
  // The value waits for the close, which writes the file and says that it failed.
  EXPECT_EQ(Set(*r, key, "tempo", "120"), ERROR_SUCCESS);
  EXPECT_NE(r->RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(SettingsStore, ValuesSetThroughAKeyAreWrittenTogetherWhenItCloses) {
  auto r = CreateSettingsRegistry();
  HKEY key = 0;
  ASSERT_EQ(r->RegCreateKeyExA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(Set(*r, key, "tempo", "150"), ERROR_SUCCESS);
  ASSERT_EQ(Set(*r, key, "velocity", "80"), ERROR_SUCCESS);
  EXPECT_EQ(Get(*r, key, "tempo"), "150") << "the key reads what was set through it";
  auto fileText = [&] {
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  EXPECT_FALSE(fileText().contains("tempo")) << "one write for all, at the close";
  ASSERT_EQ(r->RegCloseKey(key), ERROR_SUCCESS);
  QSettings written(file(), QSettings::IniFormat);
  EXPECT_EQ(written.value("tempo").toString(), QStringLiteral("150"));
  EXPECT_EQ(written.value("velocity").toString(), QStringLiteral("80"));
}
