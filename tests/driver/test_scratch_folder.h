#ifndef TEST_SCRATCH_FOLDER_H
#define TEST_SCRATCH_FOLDER_H

// A fresh folder under /tmp for the files a test writes, removed with
// everything in it when the holder goes.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0])) root = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool made() const { return !root.empty(); }
  const std::string& path() const { return root; }
  // The path of an entry of the folder.
  std::string operator/(const std::string& name) const { return root + "/" + name; }

 private:
  std::string root;
};

#endif
