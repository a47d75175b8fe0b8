// What one registry call costs when the file holds a large wrapped binary value or a key
// with many values: every call reads and parses the whole file, so the parse must stay linear
// in the file's size for the launcher's dialog to appear at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "windows.h"

namespace {

// Bytes per wrapped line, as regedit exports them: 25 bytes of "xx," after the first line.
constexpr int kBytesPerLine = 25;

std::string scratchFile(const char* stem) {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder && *folder ? folder : "/tmp") + "/" + stem + "-" + std::to_string(getpid()) + ".reg";
}

std::string wrappedHexValue(int bytes) {
  std::string text = "\"Blob\"=hex:";
  for (int i = 0; i < bytes; ++i) {
    text += "ab";
    if (i + 1 < bytes) text += ',';
    if ((i + 1) % kBytesPerLine == 0 && i + 1 < bytes) text += "\\\r\n  ";
  }
  return text + "\r\n";
}

std::string manyValues(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:00000001\r\n";
  return text;
}

// Opens the product key and reads one small value, as each of the launcher's probes does.
void readOneValue(benchmark::State& state, const std::string& otherKeyBody) {
  std::string file = scratchFile("bench-registry");
  std::ofstream(file, std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
      << otherKeyBody << "\r\n[HKEY_LOCAL_MACHINE\\Software\\Product]\r\n\"PlayedOnce\"=dword:00000001\r\n";
  setenv("KW_REGISTRY_FILE", file.c_str(), 1);
  for (auto _ : state) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Product", 0, KEY_READ, &key) != ERROR_SUCCESS) {
      state.SkipWithError("the product key does not open");
      break;
    }
    DWORD value = 0, size = sizeof value;
    RegQueryValueExA(key, "PlayedOnce", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(otherKeyBody.size()));
  std::remove(file.c_str());
}

void BM_ReadBesideAWrappedValue(benchmark::State& state) {
  readOneValue(state, wrappedHexValue(int(state.range(0)) * 1024 / 3));
}
// The value's text in KB (three characters a byte).
BENCHMARK(BM_ReadBesideAWrappedValue)->Arg(10)->Arg(80)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_ReadBesideManyValues(benchmark::State& state) { readOneValue(state, manyValues(int(state.range(0)))); }
BENCHMARK(BM_ReadBesideManyValues)->Arg(1000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
