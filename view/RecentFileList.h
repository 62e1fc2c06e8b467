#pragma once
// The list of the melody files opened or saved last, most recent first, as the file
// menu shows it. Paths are the bytes of the file system's names.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class RecentFileList {
 public:
  /// The file menu shows four.
  static constexpr std::size_t kCapacity = 4;

  /// Puts `path` at the top: an entry already there moves up, and beyond the capacity
  /// the oldest goes. An empty path is not a file and is left out.
  void Add(const std::string& path);
  /// Appends `path` below the entries there are, as a stored list is read back (most
  /// recent first); an empty one, one already listed or one beyond the capacity is
  /// left out.
  void Append(const std::string& path);
  /// Takes `path` out of the list; false when it was not in it.
  bool Remove(const std::string& path);

  const std::vector<std::string>& entries() const { return m_entries; }
  /// The entry at `index` (0 the most recent); nothing beyond the list.
  std::optional<std::string> At(std::size_t index) const;

 private:
  std::vector<std::string> m_entries;
};

/// The menu captions of the entries, "&1 name" to "&4 name": the file name alone, or
/// the whole path where two entries have the same name. An "&" in a name is doubled so
/// that it shows rather than mark a mnemonic.
std::vector<std::string> RecentFileCaptions(const std::vector<std::string>& paths);
