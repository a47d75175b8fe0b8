// The registry kept in a REGEDIT4 text file.
#include <dirent.h>

#include <cstring>

#include "test_win32_launcher_support.h"
#include "win32_launcher_testing.h"
#include "windows.h"

namespace w32launchertest {
namespace {

class RegistryTest : public ScratchTest {
 protected:
  std::string file() const { return root_ + "/registry.reg"; }
  HKEY open(HKEY root, const char* path, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path, 0, access, &key), ERROR_SUCCESS) << path;
    return key;
  }
};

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
    DWORD type = 0, size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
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
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\De", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Deep", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  unlink(file().c_str());
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(w32test::openRegistryKeyCount(), 0u);
}

TEST_F(RegistryTest, QueryAnswersSizesAndTooSmallBuffers) {
  write(file(), kHandWritten);
  HKEY key = open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product");
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 21u);
  BYTE small[8];
  std::memset(small, 0xCC, sizeof small);
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Folder", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 21u);
  EXPECT_EQ(small[0], 0xCC);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(0x1234), "Folder", nullptr, &type, small, &size),
            ERROR_INVALID_HANDLE);
  RegCloseKey(key);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, SetValueRewritesTheFileAtomicallyAndKeepsTheRest) {
  write(file(), kHandWritten);
  HKEY key = open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product", KEY_WRITE);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(key, "PlayedOnce", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  const char text[] = "new \"text\"";
  ASSERT_EQ(RegSetValueExA(key, "Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  // A key opened for writing only may not be read.
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&one), &size),
            ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  std::string stored = read(file());
  EXPECT_EQ(stored.rfind("REGEDIT4\n", 0), 0u);
  EXPECT_NE(stored.find("\"PlayedOnce\"=dword:00000001"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"Folder\"=\"new \\\"text\\\"\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"Raw\"=hex(1):41,42"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"Long\"=hex:01,02,03,04"), std::string::npos) << stored;
  EXPECT_NE(stored.find("[HKEY_CURRENT_USER\\Software\\Deep\\Below\\Here]"), std::string::npos) << stored;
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
  EXPECT_EQ(size, sizeof text);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), text);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyRootsAndVanishedKeysRefuseWrites) {
  write(file(), kHandWritten);
  setenv("KW_REGISTRY_READ_ONLY", "HKLM", 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product", 0, KEY_WRITE, &key),
            ERROR_ACCESS_DENIED);
  RegCloseKey(open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product"));  // reading is allowed
  unsetenv("KW_REGISTRY_READ_ONLY");

  key = open(HKEY_LOCAL_MACHINE, "Software\\Maker\\Product", KEY_WRITE);
  write(file(), "REGEDIT4\n");
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(key, "PlayedOnce", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(read(file()), "REGEDIT4\n");
  RegCloseKey(key);
}

TEST_F(RegistryTest, CreateKeyMakesTheKeyAndOpensAnExistingOne) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New\\Key", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\new", 0, nullptr, 0, KEY_READ, nullptr,
                            &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
  EXPECT_NE(read(file()).find("[HKEY_CURRENT_USER\\Software\\New\\Key]"), std::string::npos);
}

TEST_F(RegistryTest, BrokenLinesAreSkipped) {
  write(file(),
        "REGEDIT4\n\"Orphan\"=\"no key\"\n[HKEY_LOCAL_MACHINE\\K]\n\"Good\"=dword:1\n"
        "\"Bad\"=dword:xyz\n\"Worse\"=hex:1,2,zz\n\"Unclosed=\"x\"\nnonsense\n[-HKEY_LOCAL_MACHINE\\Gone]\n");
  HKEY key = open(HKEY_LOCAL_MACHINE, "K");
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  for (const char* name : {"Bad", "Worse", "Unclosed", "Orphan"}) {
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND) << name;
  }
  RegCloseKey(key);
}

}  // namespace
}  // namespace w32launchertest
