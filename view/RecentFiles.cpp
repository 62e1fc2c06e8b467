// The recent-file list of the file menu: the melody files opened or saved last, kept in
// a group of their own in the settings store, beside the ten values.
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "view/CKanoraView.h"
#include "view/MenuCommands.h"
#include "platform/Registry.h"

using namespace platform;

namespace {

// A key of its own below the program's: the store keeps it as the group [RecentFiles].
constexpr const char* kRecentFilesKey = "Software\\Vestrel\\Kanora\\RecentFiles";
// Paths are longer than the ten values' buffer allows.
constexpr DWORD kPathBufferSize = 4096;

constexpr const char* kEntryNames[] = {"File1", "File2", "File3", "File4"};
static_assert(std::size(kEntryNames) == RecentFileList::kCapacity);

}  // namespace

void CKanoraView::AddToRecentFileList(const std::string& path) {
  const std::vector<std::string> before = m_recentFiles.entries();
  m_recentFiles.Add(path);
  if (m_recentFiles.entries() == before) return;
  m_recentFilesChanged = true;
  UpdateRecentFileMenu();
}

void CKanoraView::UpdateRecentFileMenu() {
  if (!m_commands) return;
  QStringList captions;
  for (const std::string& caption : RecentFileCaptions(m_recentFiles.entries()))
    captions << QFile::decodeName(QByteArray::fromStdString(caption));
  m_commands->SetRecentFiles(captions);
  // New items take the greying of the file commands at once.
  UpdateCommandUI(kGreyedItems);
}

void CKanoraView::LoadRecentFileList() {
  RegistryApi* registry = m_services.registry;
  if (!registry) return;
  HKEY key = 0;
  if (registry->RegCreateKeyExA(HKEY_CURRENT_USER, kRecentFilesKey, &key) != ERROR_SUCCESS)
    return;
  // Entries missing, empty or repeated (a hand edit) are passed over; the rest keep
  // their order.
  std::vector<char> buffer(kPathBufferSize);
  for (std::size_t i = 0; i < RecentFileList::kCapacity; ++i) {
    DWORD size = kPathBufferSize;
    if (registry->RegQueryValueExA(key, kEntryNames[i], buffer.data(), &size) !=
        ERROR_SUCCESS)
      continue;
    m_recentFiles.Append(std::string(buffer.data(), std::find(buffer.data(), buffer.data() + size, '\0')));
  }
  registry->RegCloseKey(key);
}

int CKanoraView::WriteRecentFileList() {
  if (!m_recentFilesChanged) return 0;
  // Every place is written, an empty one as empty text, so that an entry the list let go
  // of does not come back at the next start.
  std::vector<NamedSetting> values;
  for (std::size_t i = 0; i < RecentFileList::kCapacity; ++i)
    values.push_back({kEntryNames[i], m_recentFiles.At(i).value_or(std::string())});
  const int failed = WriteSettings(values, kRecentFilesKey);
  if (!failed) m_recentFilesChanged = false;
  return failed;
}
