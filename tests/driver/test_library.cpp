// The shared library, loaded as the engine loads it: kwDriverEntry is its
// only export.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d3d8_testing.h"
#include "kwAdapterInfo.h"
#include "kwDeviceTexture.h"
#include "kwDriverEntry.h"
#include "kwImage.h"
#include "kwName.h"
#include "kwRenderContext.h"
#include "win32_testing.h"

namespace {

// The names the library's dynamic symbol table defines for others to use
// (global or weak, default or protected visibility), read from the file.
std::vector<std::string> definedDynamicSymbols(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) return names;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
  auto section = [&](size_t index) {
    Elf64_Shdr entry{};
    const size_t at = header.e_shoff + index * header.e_shentsize;
    if (index < header.e_shnum && at + sizeof entry <= bytes.size())
      std::memcpy(&entry, bytes.data() + at, sizeof entry);
    return entry;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_offset + symbols.sh_size > bytes.size()) continue;
    const Elf64_Shdr strings = section(symbols.sh_link);
    for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + at, sizeof symbol);
      const int binding = ELF64_ST_BIND(symbol.st_info);
      const int visibility = ELF64_ST_VISIBILITY(symbol.st_other);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
      if (symbol.st_name >= strings.sh_size || strings.sh_offset + strings.sh_size > bytes.size()) continue;
      names.emplace_back(bytes.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

// As the Windows build's export table has it: a standard-library template
// instance left weak and visible would be bound across libraries.
TEST(DriverLibrary, DynamicSymbolTableDefinesTheEntryPointAlone) {
  EXPECT_EQ(definedDynamicSymbols(KWDX8_LIBRARY_PATH), std::vector<std::string>{"kwDriverEntry"});
}

TEST(DriverLibrary, ExportsOnlyTheEntryPoint) {
  void* library = dlopen(KWDX8_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();

  auto entry = reinterpret_cast<kwDriverEntryFunction>(dlsym(library, "kwDriverEntry"));
  ASSERT_NE(entry, nullptr);
  // Internal routines stay hidden.
  EXPECT_EQ(dlsym(library, "_Z13reportMessageP14kwCD3D8ContextPKcz"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN14kwCD3D8ContextC1Ev"), nullptr);

  kwCRenderContext* context = entry(true);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(entry(true), context);
  EXPECT_EQ(entry(false), nullptr);
  dlclose(library);
}

// The driver as the engine loads it: the library opened, its render context
// made through the export.
class LoadedDriver {
 public:
  LoadedDriver() : library(dlopen(KWDX8_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (!library) return;
    entry = reinterpret_cast<kwDriverEntryFunction>(dlsym(library, "kwDriverEntry"));
    if (entry) context = entry(true);
  }
  ~LoadedDriver() {
    if (entry) entry(false);
    if (library) dlclose(library);
  }
  LoadedDriver(const LoadedDriver&) = delete;
  LoadedDriver& operator=(const LoadedDriver&) = delete;

  void* const library;
  kwDriverEntryFunction entry = nullptr;
  kwCRenderContext* context = nullptr;
};

// The levels asked for by the last CreateTexture that reached the device (0:
// a whole mip-map chain), -1 when none did.
int64_t levelsOfLastCreatedTexture() {
  const std::vector<d3d8test::CallRecord> creations = d3d8test::calls("CreateTexture");
  return creations.empty() ? -1 : static_cast<int64_t>(creations.back().args[2]);
}

// Makes, fills and selects a 64 x 64 mip-mapped texture, then destroys it.
void selectMipMappedTexture(kwCRenderContext* context) {
  kwCImage* image = context->createImage(kwCName("picture"));
  image->setSize(64, 64);
  image->fill(kwCColour(0, 128, 255, 255));
  kwCDeviceTexture* texture = context->createTexture(kwCName("mipmapped"), true);
  texture->load(image, false);
  texture->select();
  context->destroyTexture(texture);
  context->destroyImage(image);
}

// Unloading the library ends its process-wide device settings: a load after
// an unload starts as the first load does, as on Windows.
TEST(DriverLibrary, ALoadAfterAnUnloadStartsAsTheFirstLoad) {
  w32test::reset();
  d3d8test::reset();
  d3d8test::setCallLogEnabled(true);
  HWND window =
      CreateWindowExA(0, "STATIC", "game", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    LoadedDriver first;
    ASSERT_NE(first.context, nullptr) << dlerror();
    EXPECT_TRUE(first.context->isFullscreen());
    // A full-screen mode change without mip-maps, then a windowed device.
    AdapterInfo* record = first.context->selectAdapter(0);
    ASSERT_NE(record, nullptr);
    record->useMipMaps = 0;
    ASSERT_TRUE(first.context->initialise(window, 0, 0, 0, false, 0, 0, false));
    first.context->applyDisplayMode();
    first.context->shutdown();
    ASSERT_TRUE(first.context->initialise(window, 0, 0, 0, false, 0, 0, true));
    selectMipMappedTexture(first.context);
    EXPECT_EQ(levelsOfLastCreatedTexture(), 1);
    EXPECT_FALSE(first.context->isFullscreen());
    first.context->shutdown();
  }
  void* stillLoaded = dlopen(KWDX8_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(stillLoaded, nullptr) << "dlclose left the library loaded";
  if (stillLoaded) dlclose(stillLoaded);
  {
    LoadedDriver second;
    ASSERT_NE(second.context, nullptr) << dlerror();
    EXPECT_TRUE(second.context->isFullscreen()) << "no device was created by this load";
    ASSERT_TRUE(second.context->initialise(window, 0, 0, 0, false, 0, 0, true));
    d3d8test::clearCalls();
    selectMipMappedTexture(second.context);
    EXPECT_EQ(levelsOfLastCreatedTexture(), 0) << "textures get mip-maps at load";
    second.context->shutdown();
  }
  EXPECT_TRUE(d3d8test::liveObjects().empty());
  DestroyWindow(window);
  d3d8test::reset();
}

}  // namespace
