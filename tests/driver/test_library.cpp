// The shared library, loaded as the engine loads it: kwDriverEntry is its
// only export.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kwDriverEntry.h"
#include "kwRenderContext.h"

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
    if (index < header.e_shnum && at + sizeof entry <= bytes.size()) std::memcpy(&entry, bytes.data() + at, sizeof entry);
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

}  // namespace
