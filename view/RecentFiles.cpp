// The recent-file list of the file menu: the melody files opened or saved last, kept in
// a group of their own in the settings store, beside the ten values.
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "view/CKanoraView.h"
#include "view/MenuCommands.h"

using namespace platform;

namespace {

// A key of its own below the program's: the store keeps it as the group [RecentFiles].
constexpr const char* kRecentFilesKey = "Software\\Vestrel\\Kanora\\RecentFiles";
// Paths are longer than the ten values' buffer allows.
constexpr DWORD kPathBufferSize = 4096;

std::string EntryName(std::size_t index) { return "File" + std::to_string(index + 1); }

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
    if (registry->RegQueryValueExA(key, EntryName(i).c_str(), buffer.data(), &size) !=
        ERROR_SUCCESS)
      continue;
    m_recentFiles.Append(std::string(buffer.data(), std::find(buffer.data(), buffer.data() + size, '\0')));
  }
  registry->RegCloseKey(key);
}

int CKanoraView::WriteRecentFileList() {
  if (!m_recentFilesChanged) return 0;
  RegistryApi* registry = m_services.registry;
  if (!registry) return 1;
  HKEY key = 0;
  if (registry->RegCreateKeyExA(HKEY_CURRENT_USER, kRecentFilesKey, &key) != ERROR_SUCCESS)
    return 1;
  // Every place is written, an empty one as empty text, so that an entry the list let go
  // of does not come back at the next start.
  bool failed = false;
  for (std::size_t i = 0; i < RecentFileList::kCapacity; ++i) {
    const std::string path = m_recentFiles.At(i).value_or(std::string());
    failed |= registry->RegSetValueExA(key, EntryName(i).c_str(), REG_SZ, path.c_str(),
                                       DWORD(path.size() + 1)) != ERROR_SUCCESS;
  }
  failed |= registry->RegCloseKey(key) != ERROR_SUCCESS;
  if (!failed) m_recentFilesChanged = false;
  return failed ? 1 : 0;
}
