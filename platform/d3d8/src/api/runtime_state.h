// Process-wide state of the Direct3D 8 stand-in: the configured adapters and answers, injected
// failures, the call log, the violation log and the registry of live objects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d3d8.h"
#include "d3d8_testing.h"

namespace d3d8impl {

class LiveEntry;

// The call log keeps at most this many records, the violation log this many distinct texts
// (the oldest half goes first).
constexpr size_t kCallLogLimit = 1u << 20;
constexpr size_t kViolationLogLimit = 4096;

struct RuntimeState {
  std::vector<d3d8test::AdapterConfig> adapters;
  std::vector<D3DDISPLAYMODE> currentModes;  // per adapter: changed by full-screen devices
  std::set<D3DFORMAT> textureFormats;
  std::set<D3DFORMAT> backBufferFormats;
  bool multiSampleSupported = true;
  DWORD acceptedVertexProcessing = 0;
  bool nonPowerOfTwoAllowed = true;
  D3DGAMMARAMP initialGamma{};
  HRESULT validateResult = D3D_OK;
  DWORD validatePasses = 1;
  int pitchPadding = 0;
  bool poisonFill = false;
  bool lockRangeCheck = false;
  UINT textureMemory = 256u << 20;

  bool failCreate = false;
  std::vector<d3d8test::Failure> failures;
  int resetFailures = 0;

  bool callLogEnabled = false;  // on only for the tests that ask for it
  std::vector<d3d8test::CallRecord> log;
  std::vector<std::string> violations;

  std::set<LiveEntry*> live;
};

RuntimeState& createRuntime();
// Inline, as every call of the API asks it (twice) whether failures are injected or calls logged.
inline RuntimeState& runtime() {
  static RuntimeState& state = createRuntime();
  return state;
}
void restoreDefaults();

HRESULT injectFailure(const char* method, std::initializer_list<uint64_t> args);
void recordCall(const char* method, std::initializer_list<uint64_t> args, HRESULT result, std::string detail);

// Records one call in the log and answers an injected failure for it, if any (S_OK otherwise).
inline HRESULT injectedFailure(const char* method, std::initializer_list<uint64_t> args) {
  return runtime().failures.empty() ? S_OK : injectFailure(method, args);
}
// Whether the call log records: a call's detail text, which costs a formatting, is made only then.
inline bool callLogging() { return runtime().callLogEnabled; }
inline void logCall(const char* method, std::initializer_list<uint64_t> args, HRESULT result,
                    std::string detail = std::string()) {
  if (callLogging()) recordCall(method, args, result, std::move(detail));
}
void violation(const std::string& text);

inline uint64_t ptrArg(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Anything listed by d3d8test::liveObjects.
class LiveEntry {
 public:
  LiveEntry() { runtime().live.insert(this); }
  virtual ~LiveEntry() { runtime().live.erase(this); }
  LiveEntry(const LiveEntry&) = delete;
  LiveEntry& operator=(const LiveEntry&) = delete;
  virtual d3d8test::LiveObject describe() const = 0;
  virtual IUnknown* asUnknown() = 0;
  std::string tag;
};

}  // namespace d3d8impl
