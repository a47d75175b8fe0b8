// The registry kept in a REGEDIT4 text file.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "test_child_process.h"
#include "test_win32_launcher_support.h"
#include "win32_launcher_testing.h"
#include "windows.h"

namespace w32launchertest {
namespace {

// Checks the registry calls against the text file they work on: tests write the file by hand, go
// through the Reg functions, then compare values, error codes and the bytes left in the file.
// Later tests cover how saves behave with links, FIFOs, read-only files, several writing processes
// and kills in mid-save. The fixture keeps the file's folder in folder_, from which file() builds
// the path, so a test can move the store to memory without other changes. That move has to come
// before the file is first written.
class RegistryTest : public ScratchTest {
 protected:
  // folder_ starts as the scratch folder, which the base class has to set up first.
  void SetUp() override {
    ScratchTest::SetUp();
    folder_ = root_;
  }
  // A folder that cannot be removed is reported with a failure that does not return, so the base
  // class still cleans up.
  void TearDown() override {
    if (memoryFolder_ && !memoryFolder_->remove()) ADD_FAILURE() << "cannot remove " << folder_;
    ScratchTest::TearDown();
  }
  std::string file() const { return folder_ + "/registry.reg"; }
  void writeConcurrently(bool halfThroughALink);
  // Moves the registry file to a memory file system where there is one, for the tests that
  // save hundreds of times: there every fsync returns at once and the run takes no disk time.
  void keepTheFileInMemory() {
    // If no folder can be made there, folder_ keeps its value and the test runs on disk with the
    // same checks.
    memoryFolder_.emplace("win32-registry-", "/dev/shm");
    if (!memoryFolder_->made()) return;
    folder_ = memoryFolder_->path();
    // file() is built from folder_, so the variable can be set only after folder_ has changed.
    setenv("KW_REGISTRY_FILE", file().c_str(), 1);
  }
  // Failing to open is reported but does not stop the test; the caller then holds a null key. The
  // caller closes the key.
  HKEY open(HKEY root, const char* path, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path, 0, access, &key), ERROR_SUCCESS) << path;
    return key;
  }
  std::string folder_;  // where the registry file is
  std::optional<ScratchFolder> memoryFolder_;  // folder_ when it is in memory
};

// Covers the forms a hand-made file may hold: the short root name HKLM, escaped quotes and
// backslashes, a string given as hex bytes, a value wrapped over two lines and a default value.
// The last section has no values, and its parents Software, Deep and Below have no sections of
// their own.
const char kHandWritten[] =
    "REGEDIT4\r\n"
    "\r\n"
    "; written by hand\r\n"
    "[HKLM\\Software\\Maker\\Product]\r\n"
    "\"Folder\"=\"C:\\\\Games\\\\Product \\\"1\\\"\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Raw\"=hex(1):41,42\r\n"
    "\"Long\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Deep\\Below\\Here]\r\n";

TEST_F(RegistryTest, ReadsAHandWrittenFileValueByValue) {
  write(file(), kHandWritten);
  HKEY key = open(HKEY_LOCAL_MACHINE, "SOFTWARE\\maker\\PRODUCT");
  // A string is returned with its terminator when it was written as text, and a dword as four
  // bytes, lowest first: 0000002a gives 2a 00 00 00.
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"Folder", REG_SZ, std::string("C:\\Games\\Product \"1\"") + '\0'},
      {"Count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"Raw", REG_SZ, "AB"},  // stored without terminator, returned so
      {"Long", REG_BINARY, "\x01\x02\x03\x04"},
      {"", REG_SZ, std::string("default") + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE buffer[64];
    std::memset(buffer, 0xCC, sizeof buffer);
    // size goes in as the room in the buffer and comes back as the length of the value.
    DWORD type = 0, size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    // Fatal on a mismatch, because size is used as an index and a length below.
    ASSERT_EQ(size, c.bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.bytes);
    EXPECT_EQ(buffer[size], 0xCC);  // nothing written past the value
  }
  RegCloseKey(key);
}

TEST_F(RegistryTest, KeysExistWithTheirSectionOrOneBelow) {
  write(file(), kHandWritten);
  for (const char* path : {"Software", "Software\\Deep", "SOFTWARE\\DEEP\\BELOW\\HERE"}) {
    HKEY key = open(HKEY_CURRENT_USER, path);
    RegCloseKey(key);
  }
  HKEY key = nullptr;
  // "Software\De" is the beginning of "Software\Deep" as text, but keys match by whole path parts.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\De", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Deep", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  // Without a file the registry is simply empty: the same key that opened above is now not found.
  unlink(file().c_str());
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // Checks that the failed opens left no key behind and that the successful ones were closed.
  EXPECT_EQ(w32test::openRegistryKeyCount(), 0u);
}

TEST_F(RegistryTest, QueryAnswersSizesAndTooSmallBuffers) {
  write(file(), kHandWritten);
  HKEY key = open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product");
  DWORD type = 0, size = 0;
  // A null buffer asks for the size alone and counts as success.
  EXPECT_EQ(RegQueryValueExA(key, "Folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // The unescaped text has 20 characters, and the terminator makes 21. The escaping backslashes in
  // the file do not count.
  EXPECT_EQ(size, 21u);
  BYTE small[8];
  std::memset(small, 0xCC, sizeof small);
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Folder", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 21u);
  // A value that does not fit is not written in part: the first byte still holds the fill.
  EXPECT_EQ(small[0], 0xCC);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(0x1234), "Folder", nullptr, &type, small, &size),
            ERROR_INVALID_HANDLE);
  RegCloseKey(key);
  // A closed key is no longer known, so closing it twice is an error and not a second release.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, SetValueRewritesTheFileAtomicallyAndKeepsTheRest) {
  write(file(), kHandWritten);
  HKEY key = open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product", KEY_WRITE);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(key, "PlayedOnce", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  const char text[] = "new \"text\"";
  // sizeof counts the terminator, as callers do for REG_SZ: 10 characters and a null make 11
  // bytes. The file line shows no trace of that null.
  ASSERT_EQ(RegSetValueExA(key, "Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  // A key opened for writing only may not be read.
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&one), &size),
            ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  // Only the changed line and the added one differ; everything else is as written by hand.
  std::string expected = kHandWritten;
  const std::string oldFolder = "\"Folder\"=\"C:\\\\Games\\\\Product \\\"1\\\"\"";
  // The changed value keeps its place in the section, with its quotes escaped again.
  expected.replace(expected.find(oldFolder), oldFolder.size(), "\"Folder\"=\"new \\\"text\\\"\"");
  const std::string lastValue = "@=\"default\"\r\n";
  // A new value goes directly after the last value of its section, before the blank line that
  // parts it from the next section.
  expected.insert(expected.find(lastValue) + lastValue.size(), "\"PlayedOnce\"=dword:00000001\r\n");
  EXPECT_EQ(read(file()), expected);
  // Nothing but the store is left in its folder.
  DIR* folder = opendir(root_.c_str());
  while (dirent* entry = readdir(folder)) EXPECT_EQ(std::string(entry->d_name).find(".tmp"), std::string::npos);
  closedir(folder);

  // What was written reads back the same.
  key = open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product");
  BYTE buffer[32] = {};
  DWORD type = 0;
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key, "Folder", nullptr, &type, buffer, &size), ERROR_SUCCESS);
  // Reading undoes the escapes and restores the terminator, so the size is again 11.
  EXPECT_EQ(size, sizeof text);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), text);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyRootsAndVanishedKeysRefuseWrites) {
  write(file(), kHandWritten);
  setenv("KW_REGISTRY_READ_ONLY", "HKLM", 1);
  HKEY key = nullptr;
  // Write access is refused when the key is opened, before a value could be set.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
  RegCloseKey(open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product"));  // reading is allowed
  unsetenv("KW_REGISTRY_READ_ONLY");

  key = open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product", KEY_WRITE);
  // The file is replaced while the key is open. The next write must notice that the section is
  // gone and fail, without bringing the key back or touching the file.
  write(file(), "REGEDIT4\n");
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(key, "PlayedOnce", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(read(file()), "REGEDIT4\n");
  RegCloseKey(key);
}

TEST_F(RegistryTest, CreateKeyMakesTheKeyAndOpensAnExistingOne) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // The test writes no file beforehand, so this call also has to make it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  // "software\new" has no section of its own, but the key below it makes it exist, so it is opened
  // and not created.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\new", 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
  EXPECT_NE(read(file()).find("[HKEY_CURRENT_USER\\Software\\New\\Key]"), std::string::npos);
}

TEST_F(RegistryTest, BrokenLinesAreSkipped) {
  // The first value stands before any section, so it belongs to no key. A bad line must affect
  // just itself: Good still reads, though its number has one digit instead of eight.
  write(file(),
        "REGEDIT4\n\"Orphan\"=\"no key\"\n[HKEY_LOCAL_MACHINE\\K]\n\"Good\"=dword:1\n"
        "\"Bad\"=dword:xyz\n\"Worse\"=hex:1,2,zz\n\"Unclosed=\"x\"\nnonsense\n[-HKEY_LOCAL_MACHINE\\Gone]\n");
  HKEY key = open(HKEY_LOCAL_MACHINE, "K");
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  for (const char* name : {"Bad", "Worse", "Unclosed", "Orphan"}) {
    // Reset for each name, because the call may change the size it is given.
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_FILE_NOT_FOUND)
        << name;
  }
  RegCloseKey(key);
}

// Each change, applied through the API to a file written by hand, and the file it leaves.
TEST_F(RegistryTest, ChangesTouchOnlyTheLinesTheyConcern) {
  struct Case {
    const char* name;
    std::string before;
    std::function<void()> change;
    std::string after;
  };
  // The three helpers open and close their own key, so no key is held when the next case replaces
  // the file. A failed ASSERT leaves just the helper; the comparison of the file afterwards still
  // runs.
  auto setDword = [](const char* path, const char* name, DWORD number) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  auto deleteValue = [](const char* path, const char* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, name), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  auto createKey = [](const char* path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  };
  const std::string bom = "\xEF\xBB\xBF";
  // Mixes what a rewrite could easily lose: a byte order mark, CRLF line ends, comments, words
  // after a value, a line that means nothing and a value wrapped over two lines.
  const std::string crlfFile = bom +
                               "REGEDIT4\r\n\r\n; mine\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
                               "\"A\"=dword:00000001 ; trailing words\r\nwhat is this\r\n"
                               "\"B\"=hex:01,\\\r\n  02\r\n\r\n; next\r\n[HKEY_LOCAL_MACHINE\\L]\r\n";
  // Where a key has two sections the later one counts, so setting "a" replaces the line "A"=-
  // there and leaves the first section alone. A section that removes the key cancels what stands
  // before it, so the value goes into the section after it. If the last line has no line end, the
  // added one has none either. New sections spell out the root, HKEY_LOCAL_MACHINE, and follow a
  // blank line.
  const Case cases[] = {
      {"replace a value's line", crlfFile, [&] { setDword("K", "B", 7); },
       bom + "REGEDIT4\r\n\r\n; mine\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
             "\"A\"=dword:00000001 ; trailing words\r\nwhat is this\r\n"
             "\"B\"=dword:00000007\r\n\r\n; next\r\n[HKEY_LOCAL_MACHINE\\L]\r\n"},
      {"add a value after the section's last", crlfFile, [&] { setDword("K", "New", 2); },
       bom + "REGEDIT4\r\n\r\n; mine\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
             "\"A\"=dword:00000001 ; trailing words\r\nwhat is this\r\n"
             "\"B\"=hex:01,\\\r\n  02\r\n\"New\"=dword:00000002\r\n\r\n; next\r\n[HKEY_LOCAL_MACHINE\\L]\r\n"},
      {"delete a wrapped value", crlfFile, [&] { deleteValue("K", "B"); },
       bom + "REGEDIT4\r\n\r\n; mine\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
             "\"A\"=dword:00000001 ; trailing words\r\nwhat is this\r\n\r\n; next\r\n"
             "[HKEY_LOCAL_MACHINE\\L]\r\n"},
      {"create a key", crlfFile, [&] { createKey("M"); }, crlfFile + "\r\n[HKEY_LOCAL_MACHINE\\M]\r\n"},
      {"the last of two definitions counts", "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n[HKLM\\K]\n\"A\"=-\n",
       [&] { setDword("K", "a", 3); }, "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n[HKLM\\K]\n\"a\"=dword:00000003\n"},
      {"a last line without its end", "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1", [&] { setDword("K", "B", 4); },
       "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n\"B\"=dword:00000004"},
      {"a key known only by a key below it", "REGEDIT4\n\n[HKLM\\K\\Below]\n", [&] { setDword("K", "C", 5); },
       "REGEDIT4\n\n[HKLM\\K\\Below]\n\n[HKEY_LOCAL_MACHINE\\K]\n\"C\"=dword:00000005\n"},
      {"a removed section does not count", "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n[-HKLM\\K]\n[HKLM\\K]\n",
       [&] { setDword("K", "A", 6); },
       "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n[-HKLM\\K]\n[HKLM\\K]\n\"A\"=dword:00000006\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(file(), c.before);
    c.change();
    // Compares the whole file, so a changed line end or a lost comment fails too.
    EXPECT_EQ(read(file()), c.after);
  }
}

// A wrapped value whose last line still ends in a continuation: a line that starts a value
// or a key is never joined to it, so neither a value added after it nor one written there by
// hand is swallowed, and the wrapped value keeps its bytes.
TEST_F(RegistryTest, ADanglingContinuationSwallowsNoValueOrKey) {
  struct Value {
    const char* key;
    const char* name;
    std::string bytes;
  };
  // The length is given because the text holds null bytes: the four bytes are the dword 1, lowest
  // byte first.
  const std::string one("\x01\0\0\0", 4), blob = "\x01\x02\x03";
  const Value inK[] = {{"K", "A", one}, {"K", "Blob", blob}};
  struct Case {
    const char* name;
    std::string text;
    std::vector<Value> values;  // besides those of inK
  };
  // An indented line counts as the start of a value too: "  @=dword:1" is the default value, not
  // more bytes for Blob. In the second case " 03,\" does continue Blob, although the file ends
  // right after its backslash.
  const Case cases[] = {
      {"at the end of the file", "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n\"Blob\"=hex:01,02,03,\\\n", {}},
      {"without a last line end", "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n\"Blob\"=hex:01,02,\\\n 03,\\", {}},
      {"before a value", "REGEDIT4\r\n[HKLM\\K]\r\n\"Blob\"=hex:01,02,03,\\\r\n\"A\"=dword:1\r\n", {}},
      {"before a default value",
       "REGEDIT4\n[HKLM\\K]\n\"Blob\"=hex:01,02,03,\\\n  @=dword:1\n\"A\"=dword:1\n",
       {{"K", "", one}}},
      {"before a key",
       "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n\"Blob\"=hex:01,02,03,\\\n[HKLM\\L]\n\"C\"=dword:1\n",
       {{"L", "C", one}}},
  };
  // Compares size and bytes, so a Blob that took in parts of the next line would fail. The key is
  // closed before the result is judged, so no path leaves it open.
  auto reads = [](const Value& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, value.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    BYTE buffer[16] = {};
    DWORD size = sizeof buffer;
    LONG result = RegQueryValueExA(key, value.name, nullptr, nullptr, buffer, &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && std::string(reinterpret_cast<char*>(buffer), size) == value.bytes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(file(), c.text);
    std::vector<Value> values(std::begin(inK), std::end(inK));
    values.insert(values.end(), c.values.begin(), c.values.end());
    // Checked before the write and again after it, to tell a fault in reading from one in saving.
    for (const Value& value : values) EXPECT_TRUE(reads(value)) << value.key << " " << value.name;
    HKEY key = open(HKEY_LOCAL_MACHINE, "K", KEY_WRITE);
    DWORD number = 1;
    // In the first two cases this value lands right behind the open continuation, where it could
    // be taken for more of Blob.
    ASSERT_EQ(RegSetValueExA(key, "PlayedOnce", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    values.push_back({"K", "PlayedOnce", one});
    for (const Value& value : values)
      EXPECT_TRUE(reads(value)) << value.key << " " << value.name << "\n" << read(file());
  }
}

TEST_F(RegistryTest, AWriteKeepsTheFileMode) {
  write(file(), "REGEDIT4\n[HKLM\\K]\n");
  // Set outright, so that the check below does not depend on the umask.
  chmod(file().c_str(), 0644);
  HKEY key = open(HKEY_LOCAL_MACHINE, "K", KEY_WRITE);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(key, "A", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  struct stat status;
  ASSERT_EQ(stat(file().c_str(), &status), 0);
  // A save puts a new file in the old one's place by renaming, so the mode has to be carried over
  // to it.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(RegistryTest, AByteOrderMarkBeforeTheFirstKeyIsNoPartOfIt) {
  // There is no REGEDIT4 line, so the mark stands directly before the bracket; if it were kept,
  // the line would not be seen as a key and the value would not be found.
  write(file(), "\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\K]\r\n\"A\"=dword:00000009\r\n");
  HKEY key = open(HKEY_LOCAL_MACHINE, "K");
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "A", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 9u);
  RegCloseKey(key);
}

// A process that has ended, so that its pid names nobody.
pid_t endedProcess() {
  // waitpid is needed and not just tidy: until the child is reaped its pid still exists. _exit
  // keeps the child from running the test program's own exit work.
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Finds names that contain ".tmp.", the form in which a save names its temporary: the file's name,
// ".tmp." and the pid of the saving process.
std::vector<std::string> temporariesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = opendir(folder.c_str());
  while (dirent* entry = readdir(directory))
    if (std::string(entry->d_name).find(".tmp.") != std::string::npos) names.push_back(entry->d_name);
  closedir(directory);
  return names;
}

TEST_F(RegistryTest, ASaveRemovesTemporariesOfEndedProcessesOnly) {
  write(file(), "REGEDIT4\n[HKLM\\K]\n");
  std::string stale = file() + ".tmp." + std::to_string(endedProcess());
  std::string live = file() + ".tmp." + std::to_string(getppid());  // a process that runs on
  // Cut off in the middle of a section line, as a save that was killed might leave it.
  write(stale, "REGEDIT4\n[HKLM\\Half");
  write(live, "REGEDIT4\n");
  HKEY key = open(HKEY_LOCAL_MACHINE, "K", KEY_WRITE);
  DWORD one = 1;
  // The clean-up is part of saving, so this one write has to tell the two files apart by whether
  // their pid is still alive.
  ASSERT_EQ(RegSetValueExA(key, "A", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(access(stale.c_str(), F_OK), -1);
  EXPECT_EQ(access(live.c_str(), F_OK), 0);
  // The save left it alone, so the test removes it.
  unlink(live.c_str());
}

// A registry name that is a link keeps being one: a write changes the file the link names,
// which later edits of that file by hand then show through the link.
TEST_F(RegistryTest, AWriteThroughALinkChangesTheFileItNames) {
  const std::string store = root_ + "/store";
  ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // each link and what it names
    std::string target;
    bool targetExists;
  };
  const Case cases[] = {
      {"an absolute link", {{file(), store + "/real.reg"}}, store + "/real.reg", true},
      {"a relative link", {{file(), "store/real.reg"}}, store + "/real.reg", true},
      {"a link to a link", {{file(), "store/hop.reg"}, {store + "/hop.reg", "real.reg"}}, store + "/real.reg", true},
      {"a link to a file not made yet", {{file(), "store/new.reg"}}, store + "/new.reg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left. unlink removes a link itself and not the file it names, so
    // each name is removed separately.
    for (const char* name : {"real.reg", "hop.reg", "new.reg"}) unlink((store + "/" + name).c_str());
    unlink(file().c_str());
    if (c.targetExists) write(c.target, "REGEDIT4\n; mine\n");
    for (const auto& [link, named] : c.links) ASSERT_EQ(symlink(named.c_str(), link.c_str()), 0);

    HKEY key = nullptr;
    // Creating the key works for the cases with a file that lacks K and for the one whose file
    // does not exist yet, which this call must make at the link's target.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "K", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD number = 1;
    ASSERT_EQ(RegSetValueExA(key, "A", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
    RegCloseKey(key);

    for (const auto& [link, named] : c.links) {
      // readlink adds no terminator; the zero fill and the byte held back provide it.
      char text[256] = {};
      EXPECT_EQ(readlink(link.c_str(), text, sizeof text - 1), ssize_t(named.size())) << link;
      EXPECT_EQ(std::string(text), named);
    }
    EXPECT_NE(read(c.target).find("\"A\"=dword:00000001"), std::string::npos) << read(c.target);
    EXPECT_TRUE(temporariesIn(root_).empty());
    // Neither the link's folder nor the target's may keep a temporary.
    EXPECT_TRUE(temporariesIn(store).empty());
    // An edit by hand of the target must show through the link. This would fail if the save had
    // put a plain file in the link's place.
    write(c.target, "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:2\n");
    key = open(HKEY_LOCAL_MACHINE, "K");
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "A", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
    EXPECT_EQ(number, 2u);
    RegCloseKey(key);
  }
}

// What is not a regular file reads as an empty registry, at once (a FIFO would wait for a
// writer for ever), and refuses writes without being replaced.
TEST_F(RegistryTest, AFifoInTheFilesPlaceIsAnEmptyRegistryThatRefusesWrites) {
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  // Runs in a child, so that a call that waited on the FIFO would not hold up the test process
  // itself. Code 2 means the read was not answered as empty, 3 that the write was not refused.
  int outcome = exitCodeInChild(10, [] {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key) != ERROR_FILE_NOT_FOUND) return 2;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "K", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_ACCESS_DENIED)
      return 3;
    return 1;
  });
  EXPECT_EQ(outcome, 1);
  struct stat status;
  // lstat looks at the name itself: a save that renamed a new file over it would have turned the
  // FIFO into a regular file.
  EXPECT_TRUE(lstat(file().c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
}

// A file the user made read-only is not rewritten: every change is refused, and the file,
// its mode and the keys opened for reading stay as they were.
TEST_F(RegistryTest, AReadOnlyFileRefusesEveryChange) {
  const std::string text = "REGEDIT4\n[HKLM\\K]\n\"A\"=dword:1\n";
  write(file(), text);
  // Opened while the file was still writable, so the refusals below also cover a key that already
  // has write access.
  HKEY writable = open(HKEY_LOCAL_MACHINE, "K", KEY_WRITE);
  // The three modes have no write bit for anyone. Renaming a file into place needs rights on the
  // folder and not on the file, so a save would get past the mode unless it was checked.
  for (mode_t mode : {0444, 0400, 0555}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(file().c_str(), mode), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    DWORD number = 2;
    EXPECT_EQ(RegSetValueExA(writable, "A", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(writable, "A"), ERROR_ACCESS_DENIED);
    // Reading must still work in each of these modes.
    key = open(HKEY_LOCAL_MACHINE, "K");
    RegCloseKey(key);
    EXPECT_EQ(read(file()), text);
    struct stat status;
    ASSERT_EQ(stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
  }
  RegCloseKey(writable);
}

// The text without the lines the writer processes add ("W<writer>V<value>"=dword:...).
std::string withoutWritersLines(const std::string& text) {
  std::string kept;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text, so it is kept or dropped as a
    // whole like the others.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    // Both signs are needed: a line goes only if it begins with "W and also holds a dword.
    // "Start"=dword:1 begins with "S and stays.
    if (line.rfind("\"W", 0) != 0 || line.find("\"=dword:") == std::string::npos) kept += line;
    start = end;
  }
  return kept;
}

// Writers in several processes at once: every value set arrives, nothing written by hand goes,
// whether all name the file itself or half of them a link to it.
TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
  // Each of the two rounds below makes 400 saves, 8 writers with 50 values each.
  keepTheFileInMemory();
  for (bool halfThroughALink : {false, true}) {
    SCOPED_TRACE(halfThroughALink ? "half through a link" : "all through the file's name");
    writeConcurrently(halfThroughALink);
  }
}

// Starts 8 processes that add values to one section at the same moment, then checks that the 400
// values are there and the rest of the file is unchanged. A save rewrites the whole file, so two
// writers that read the same old text would lose one of the values; they have to take turns. With
// halfThroughALink the odd writers use another name for the same file, and taking turns must hold
// across both names.
void RegistryTest::writeConcurrently(bool halfThroughALink) {
  const int kWriters = 8, kValuesEach = 50;
  const std::string original = "REGEDIT4\n\n; kept\n[HKLM\\K]\n\"Start\"=dword:1\nunknown line\n\n; tail\n";
  write(file(), original);
  const std::string link = folder_ + "/link.reg";
  // The second round finds the first round's link still there, and symlink fails on a name that
  // exists.
  unlink(link.c_str());
  ASSERT_EQ(symlink("registry.reg", link.c_str()), 0);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t child = fork();
    if (child == 0) {
      // The read below ends only when no process holds the writing end, so each child gives up its
      // inherited copy first.
      close(gate[1]);
      char byte;
      if (::read(gate[0], &byte, 1) != 0) _exit(2);  // all start when the gate closes
      // Changes the variable in this child alone, before it opens the key.
      if (halfThroughALink && writer % 2) setenv("KW_REGISTRY_FILE", link.c_str(), 1);
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_WRITE, &key) != ERROR_SUCCESS) _exit(3);
      for (int i = 0; i < kValuesEach; ++i) {
        std::string name = "W" + std::to_string(writer) + "V" + std::to_string(i);
        // Gives each value its own number, for example 3007 for W3V7, so a value stored under
        // another's name would be noticed.
        DWORD number = DWORD(writer * 1000 + i);
        if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4) != ERROR_SUCCESS)
          _exit(4);
      }
      RegCloseKey(key);
      _exit(0);
    }
    writers.push_back(child);
  }
  close(gate[0]);
  // The parent's copy of the writing end is closed after the last fork; until then the children
  // wait.
  close(gate[1]);
  for (pid_t child : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code names the step that failed: 2 the gate, 3 opening the key, 4 setting a value.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  HKEY key = open(HKEY_LOCAL_MACHINE, "K");
  int found = 0;
  for (int writer = 0; writer < kWriters; ++writer)
    for (int i = 0; i < kValuesEach; ++i) {
      std::string name = "W" + std::to_string(writer) + "V" + std::to_string(i);
      DWORD number = 0, size = 4;
      // A value counts only if it is present and holds its own number.
      if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) ==
              ERROR_SUCCESS &&
          number == DWORD(writer * 1000 + i))
        ++found;
    }
  RegCloseKey(key);
  EXPECT_EQ(found, kWriters * kValuesEach);
  // Without the added lines the file is the one written by hand.
  std::string text = read(file());
  EXPECT_EQ(withoutWritersLines(text), original);
  EXPECT_TRUE(temporariesIn(folder_).empty());
  struct stat status;
  // The saves through the link must have changed the file behind it and left the link in place.
  EXPECT_TRUE(lstat(link.c_str(), &status) == 0 && S_ISLNK(status.st_mode));
}

// The pipe end that stopAtStep writes to. It is set only in the child to be killed and stays -1 in
// the parent.
int killGate = -1;

// In the child of the kill loop: tells the parent which step the save has reached, then waits
// to be killed there.
void stopAtStep(const char* step) {
  // Read once per process. Each round forks a new child from a parent that never installs this
  // hook, so each child picks up the step of its own round.
  static const char* const wanted = std::getenv("KW_TEST_KILL_STEP");
  if (!wanted || std::strcmp(step, wanted) != 0) return;
  // The byte is sent before the pause, so when the parent reads it the save stands at the wanted
  // step and goes no further.
  char byte = 1;
  if (::write(killGate, &byte, 1) != 1) _exit(5);
  pause();
}

// Saves killed at every step: the file always reads, with the old or the new value, and the
// temporaries a kill leaves are gone with the next save.
TEST_F(RegistryTest, SavesKilledMidwayLeaveTheOldOrTheNewFile) {
  keepTheFileInMemory();
  const int kKills = 60;
  // In the order a save goes through them. The new file takes the old one's place just before
  // "renamed", so a kill at the first three steps must leave the old value.
  const char* const steps[] = {"opened", "written", "synced", "renamed"};
  std::string filler;
  // Makes the file more than 20,000 bytes long, so that one written in part would lack its end.
  for (int i = 0; i < 200; ++i) filler += "\"Filler" + std::to_string(i) + "\"=\"" + std::string(100, 'x') + "\"\n";
  write(file(), "REGEDIT4\n; kept\n[HKLM\\K]\n\"Round\"=dword:00000000\n" + filler);
  // Reads Round from the top of the section and asks for Filler199 at its end, so a cut-off file
  // is noticed even if Round is intact. The start value 0xFFFFFFFF cannot pass for a real round.
  auto round = [&]() {
    HKEY key = open(HKEY_LOCAL_MACHINE, "K");
    DWORD number = 0xFFFFFFFF, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Round", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "Filler199", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    return number;
  };
  DWORD current = 0;
  // The counter hides the function of the same name inside the loop, which is why the call below
  // is written ::kill. With 60 rounds, each of the four steps comes up 15 times.
  for (int kill = 0; kill < kKills; ++kill) {
    const char* step = steps[kill % 4];
    SCOPED_TRACE(std::string(step) + " " + std::to_string(kill));
    // Set before the fork, so that the child inherits it.
    setenv("KW_TEST_KILL_STEP", step, 1);
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t child = fork();
    if (child == 0) {
      close(gate[0]);
      killGate = gate[1];
      w32test::setRegistrySaveHook(stopAtStep);
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_WRITE, &key) != ERROR_SUCCESS) _exit(3);
      DWORD next = current + 1;
      RegSetValueExA(key, "Round", 0, REG_DWORD, reinterpret_cast<BYTE*>(&next), 4);
      _exit(6);  // never reached: killed in the save
    }
    // With this copy closed, a child that ends before its step makes the read below return 0 and
    // fail, instead of leaving the parent waiting.
    close(gate[1]);
    char byte = 0;
    ASSERT_EQ(::read(gate[0], &byte, 1), 1);
    close(gate[0]);
    // One temporary at most: the one of the save under way.
    EXPECT_LE(temporariesIn(folder_).size(), 1u);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Confirms that the kill ended the child; a normal exit would mean it never stopped in the
    // save.
    ASSERT_TRUE(WIFSIGNALED(status));
    DWORD found = round();
    EXPECT_TRUE(found == current || found == current + 1) << found;
    // Stricter than the check above: the new value must be there after "renamed" and not after an
    // earlier step.
    EXPECT_EQ(found == current + 1, std::strcmp(step, "renamed") == 0);
    // The next round builds on what was found, so the number rises in every fourth round and ends
    // at 15.
    current = found;
  }
  unsetenv("KW_TEST_KILL_STEP");
  HKEY key = open(HKEY_LOCAL_MACHINE, "K", KEY_WRITE);
  DWORD last = 0;
  // Saves in the parent, which has no hook, so it runs through. Setting 0 again brings the Round
  // line back to its first form for the comparison below.
  ASSERT_EQ(RegSetValueExA(key, "Round", 0, REG_DWORD, reinterpret_cast<BYTE*>(&last), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(temporariesIn(folder_).empty());
  // rfind with position 0 tests just the beginning of the text: header, comment, section and Round
  // line must be as first written after all the kills.
  EXPECT_EQ(read(file()).rfind("REGEDIT4\n; kept\n[HKLM\\K]\n\"Round\"=dword:00000000\n", 0), 0u);
}

}  // namespace
}  // namespace w32launchertest
