#ifndef TEST_SCRATCH_FOLDER_H
#define TEST_SCRATCH_FOLDER_H

// A fresh folder (under $TMPDIR, else /tmp, unless told otherwise) for the
// files a test writes, removed with everything in it when the holder goes or
// when told.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
 public:
  // Where temporary files go: $TMPDIR when set, as POSIX programs honour it.
  static std::string temporaryFolder() {
    const char* folder = getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
  }

  explicit ScratchFolder(const std::string& prefix, const std::string& parent = temporaryFolder()) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0])) root = pattern;
  }
  ~ScratchFolder() { remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool made() const { return !root.empty(); }
  const std::string& path() const { return root; }
  // The path of an entry of the folder.
  std::string operator/(const std::string& name) const { return root + "/" + name; }

  // Removes the folder now; false when it was there and could not be
  // removed. Later calls (and the destructor) find nothing to do.
  bool remove() {
    if (root.empty()) return true;
    std::error_code error;
    std::filesystem::remove_all(root, error);
    if (error) return false;
    root.clear();
    return true;
  }

 private:
  std::string root;
};

#endif
