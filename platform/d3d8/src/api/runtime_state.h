// Process-wide state of the Direct3D 8 stand-in: the configured adapters and answers, injected
// failures, the call log, the violation log and the registry of live objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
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

// What an object is, for a caller's pointer: each call taking an object looks its pointer up
// among the live objects of the kind it wants before it casts it.
enum class ObjectKind : uint8_t { Direct3D, Device, Texture, Surface, VertexBuffer, IndexBuffer };

// One live object, by the interface pointer its callers hold.
struct LiveRecord {
  LiveEntry* entry;
  ObjectKind kind;
  const void* device;  // the device that made it (null for the Direct3D object and devices)
};

struct RuntimeState {
  std::vector<d3d8test::AdapterConfig> adapters;
  std::vector<D3DDISPLAYMODE> currentModes;  // per adapter: changed by full-screen devices
  std::set<DWORD> textureFormats;  // formats as numbers: they are asked for callers' values
  std::set<DWORD> backBufferFormats;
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

  // Every live object; read and written under runtimeLock().
  std::unordered_map<const void*, LiveRecord> live;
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

// An enum value from a caller as the plain number it is. A caller may pass any 32-bit value
// where an enum is declared, and one that no enumerator has is outside what the enum type holds:
// loading it as the enum is undefined. The methods read each enum argument (and enum field)
// through this once, check the number, and make it the enum again only once it is known.
template <class Enum>
DWORD enumBits(const Enum& value) {
  static_assert(std::is_enum<Enum>::value && sizeof(Enum) == sizeof(DWORD), "a 32-bit enum");
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The process-wide tables (the live objects, the display modes, the logs) are shared by every
// device, and devices on separate threads may use them at once: each access holds this lock.
// No draw takes it.
std::mutex& runtimeLock();

// Whether `object` is the interface pointer of a live object of `kind` made by `device` (any
// device when null). Nothing is read through the pointer: it may be anything a caller passed.
bool isLiveObject(const void* object, ObjectKind kind, const void* device = nullptr);

// An adapter's display mode now (a full-screen device changes it while it lives).
D3DDISPLAYMODE currentDisplayMode(UINT adapter);
void setCurrentDisplayMode(UINT adapter, const D3DDISPLAYMODE& mode);

// Anything listed by d3d8test::liveObjects. An object is listed once it is fully made and taken
// off the list before its destruction begins (each final class does both), so that another
// thread walking the list never meets one half made or half destroyed.
class LiveEntry {
 public:
  LiveEntry() = default;
  virtual ~LiveEntry() { delist(); }  // in case a constructor failed after listing
  LiveEntry(const LiveEntry&) = delete;
  LiveEntry& operator=(const LiveEntry&) = delete;
  virtual d3d8test::LiveObject describe() const = 0;
  virtual IUnknown* asUnknown() = 0;
  std::string tag;

 protected:
  void enlist(const void* object, ObjectKind kind, const void* device = nullptr);
  void delist();

 private:
  const void* listedAs_ = nullptr;
};

}  // namespace d3d8impl
