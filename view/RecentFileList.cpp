/*
 * Keeps the recent paths in one vector, newest at index 0, and builds their menu captions. Add and
 * Append both skip empty paths and never leave a path listed twice.
 */
#include "view/RecentFileList.h"

#include <algorithm>

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  Remove(path);
  m_entries.insert(m_entries.begin(), path);
  // Moving up removes the old copy first: with [a,b,c,d], Add(c) gives [c,a,b,d], while Add(e)
  // gives [e,a,b,c,d] and the resize drops d.
  if (m_entries.size() > kCapacity) m_entries.resize(kCapacity);
}

void RecentFileList::Append(const std::string& path) {
  if (path.empty() || m_entries.size() >= kCapacity ||
      std::find(m_entries.begin(), m_entries.end(), path) != m_entries.end())
    return;
  m_entries.push_back(path);
}

bool RecentFileList::Remove(const std::string& path) {
  const auto it = std::find(m_entries.begin(), m_entries.end(), path);
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  return true;
}

std::optional<std::string> RecentFileList::At(std::size_t index) const {
  if (index >= m_entries.size()) return std::nullopt;
  return m_entries[index];
}

namespace {

std::string FileNameOf(const std::string& path) {
  // Only '/' separates; a path without one is its own file name.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithAmpersandsDoubled(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> RecentFileCaptions(const std::vector<std::string>& paths) {
  std::vector<std::string> captions;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = FileNameOf(paths[i]);
    // Two entries of one name are told apart by where they are.
    const bool shared = std::count_if(paths.begin(), paths.end(), [&](const std::string& p) {
                          return FileNameOf(p) == name;
                        }) > 1;
    // The leading '&' is added after doubling, so the number stays the mnemonic, e.g. index 0
    // gives "&1 name".
    captions.push_back("&" + std::to_string(i + 1) + " " +
                       WithAmpersandsDoubled(shared ? paths[i] : name));
  }
  return captions;
}
