// The per-user settings store over QSettings: one INI file,
// $XDG_CONFIG_HOME/Vestrel/Kanora.conf, whose [General] entries are the values of the
// program's key; a key below it ("Software\Vestrel\Kanora\RecentFiles") is the group
// of that name ([RecentFiles]). Every value is text.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstring>
#include <map>

#include "platform/Registry.h"

namespace platform {
namespace {

// Where QSettings("Vestrel", "Kanora") keeps its file. The path is worked out anew for
// every store made, so that a changed XDG_CONFIG_HOME (a test's temporary folder) is
// honoured; QSettings itself remembers the first one it saw for the whole process.
QString SettingsFilePath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Vestrel/Kanora.conf");
}

constexpr char kProgramKey[] = "Software\\Vestrel\\Kanora\\";

// The group a key's values are kept in: none for the program's key itself, the path
// below it for a key below it.
QString GroupOf(const char* subKey) {
  const QString key = QString::fromUtf8(subKey);
  const QString below = QString::fromLatin1(kProgramKey);
  if (!key.startsWith(below, Qt::CaseInsensitive)) return {};
  return key.mid(below.size()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The bytes of a stored value. Text written by this store comes back as written; a
// hand-edited value holding unquoted commas is parsed by QSettings into a list, which
// is joined back rather than lost (paths and addresses rarely put a blank after one).
QByteArray ValueBytes(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QLatin1Char(',')).toUtf8();
  return value.toString().toUtf8();
}

// Writes what is pending and tells whether the file holds it now.
LONG Sync(QSettings& settings) {
  settings.sync();
  switch (settings.status()) {
    case QSettings::NoError: return ERROR_SUCCESS;
    case QSettings::FormatError: {
      // A file broken by hand was read with this status, and QSettings keeps it; the
      // write itself goes through (the file is rewritten clean) whenever the file can
      // be written, so ask the file.
      QFile file(settings.fileName());
      return QFileInfo(file).isFile() && file.open(QIODevice::ReadWrite) ? ERROR_SUCCESS
                                                                         : ERROR_ACCESS_DENIED;
    }
    default: return ERROR_ACCESS_DENIED;
  }
}

class SettingsRegistry final : public RegistryApi {
 public:
  LONG RegCreateKeyExA(HKEY root, const char* subKey, HKEY* result) override {
    if (!result) return ERROR_INVALID_HANDLE;
    *result = 0;
    if (root != HKEY_CURRENT_USER || !subKey) return ERROR_INVALID_HANDLE;
    const QString path = SettingsFilePath();
    // Creating the key makes the file, so that the first start leaves an (empty) store
    // behind, as the registry key would be; a path that cannot hold the file refuses.
    const QFileInfo info(path);
    if (info.exists()) {
      if (!info.isFile() || !info.isReadable()) return ERROR_ACCESS_DENIED;
    } else {
      if (!QDir().mkpath(info.absolutePath())) return ERROR_ACCESS_DENIED;
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return ERROR_ACCESS_DENIED;
      file.close();
    }
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (settings->status() == QSettings::AccessError) return ERROR_ACCESS_DENIED;
    if (const QString group = GroupOf(subKey); !group.isEmpty()) settings->beginGroup(group);
    const HKEY key = ++m_lastKey;
    m_open.emplace(key, std::move(settings));
    *result = key;
    return ERROR_SUCCESS;
  }

  LONG RegQueryValueExA(HKEY key, const char* valueName, char* data,
                        DWORD* dataSize) override {
    QSettings* settings = Find(key);
    if (!settings || !valueName || !dataSize) return ERROR_INVALID_HANDLE;
    const QString name = QString::fromUtf8(valueName);
    if (!settings->contains(name)) return ERROR_FILE_NOT_FOUND;
    const QByteArray bytes = ValueBytes(settings->value(name));
    const DWORD needed = DWORD(bytes.size()) + 1;  // with the terminating zero
    if (!data) {
      *dataSize = needed;
      return ERROR_SUCCESS;
    }
    if (needed > *dataSize) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.constData(), std::size_t(bytes.size()));
    data[bytes.size()] = '\0';
    *dataSize = needed;
    return ERROR_SUCCESS;
  }

  LONG RegSetValueExA(HKEY key, const char* valueName, DWORD type, const char* data,
                      DWORD dataSize) override {
    QSettings* settings = Find(key);
    if (!settings || !valueName || (!data && dataSize != 0) || type != REG_SZ)
      return ERROR_INVALID_HANDLE;
    // A text value ends at its first zero byte, as every reader of REG_SZ takes it.
    const char* end = static_cast<const char*>(std::memchr(data, '\0', dataSize));
    const QByteArray bytes(data, end ? end - data : qsizetype(dataSize));
    const QString text = QString::fromUtf8(bytes);
    // Text that is not UTF-8 (a folder name in another encoding) is kept byte for byte.
    if (text.toUtf8() == bytes)
      settings->setValue(QString::fromUtf8(valueName), text);
    else
      settings->setValue(QString::fromUtf8(valueName), bytes);
    // Held until the key is closed: every write of the file costs a lock file, a new
    // file and a flush to the disk, so the values set through one key go in one write.
    return ERROR_SUCCESS;
  }

  LONG RegCloseKey(HKEY key) override {
    auto it = m_open.find(key);
    if (it == m_open.end()) return ERROR_INVALID_HANDLE;
    // The write of what was set through the key: a store that cannot be written says
    // so here.
    const LONG result = Sync(*it->second);
    m_open.erase(it);
    return result;
  }

 private:
  QSettings* Find(HKEY key) const {
    auto it = m_open.find(key);
    return it == m_open.end() ? nullptr : it->second.get();
  }

  std::map<HKEY, std::unique_ptr<QSettings>> m_open;
  HKEY m_lastKey = 0;
};

}  // namespace

std::unique_ptr<RegistryApi> CreateSettingsRegistry() {
  return std::make_unique<SettingsRegistry>();
}

}  // namespace platform
