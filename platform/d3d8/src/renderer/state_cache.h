// What the per-draw decode depends on, and the decoded pixel states kept between draws.
//
// The decode has two parts with inputs of their own: the pixel part (texture stages, samplers,
// tests, blending, targets) and the vertex part (transforms, lighting, clipping, setup). Each
// part's inputs are gathered into a key, so that a draw redoes only the part whose key changed;
// where the caller counts changes of a part's states, those are gathered only when the count
// moved. Decoded pixel states are kept by key, so that alternating between a few textures or
// state sets decodes each once; the texture factor (a plain constant of the pixel stage) is left
// out of the key and patched into a copy of the decoded state.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "pipeline.h"
#include "vertex_fetch.h"

namespace swr {

// Whether two runs of `count` words are equal. Keys are compared at every draw, most of them
// short or differing early: a plain loop answers those sooner than a call to memcmp.
inline bool sameWords(const uint32_t* a, const uint32_t* b, size_t count) {
  constexpr size_t kLoopWords = 64;
  if (count > kLoopWords) return std::memcmp(a, b, count * sizeof(uint32_t)) == 0;
  for (size_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The inputs of one part of the decode as a run of 32-bit words.
class StateKey {
 public:
  // Enough for either part with every stage and light in use.
  static constexpr size_t kCapacity = 1280;

  void clear() {
    size_ = 0;
    overflowed_ = false;
  }
  void add(uint32_t word) {
    if (size_ < kCapacity)
      words_[size_++] = word;
    else
      overflowed_ = true;
  }
  void addBytes(const void* data, size_t bytes) {  // bytes: a multiple of 4
    size_t words = bytes / 4;
    if (words > kCapacity - size_) {
      overflowed_ = true;
      return;
    }
    std::memcpy(words_ + size_, data, bytes);
    size_ += words;
  }
  // A key that did not fit equals nothing, so what it stands for is always decoded afresh.
  bool operator==(const StateKey& other) const { return matches(other.words_, other.size_) && !other.overflowed_; }
  bool operator!=(const StateKey& other) const { return !(*this == other); }
  // Whether the first `count` words are those of `other` (both hold that many).
  bool prefixMatches(const StateKey& other, size_t count) const {
    return !overflowed_ && !other.overflowed_ && sameWords(words_, other.words_, count);
  }
  bool matches(const uint32_t* words, size_t size) const {
    return !overflowed_ && size == size_ && sameWords(words, words_, size);
  }
  // Appends the words of `other` from `first` on.
  void append(const StateKey& other, size_t first) { addBytes(other.words_ + first, (other.size_ - first) * 4); }
  void assign(const StateKey& other) {
    std::memcpy(words_, other.words_, other.size_ * sizeof(uint32_t));
    size_ = other.size_;
    overflowed_ = other.overflowed_;
  }
  uint64_t hash() const {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size_;
    for (size_t i = 0; i < size_; ++i) h = (h ^ words_[i]) * 0x100000001B3ull;
    return h;
  }
  const uint32_t* words() const { return words_; }
  size_t size() const { return size_; }

 private:
  uint32_t words_[kCapacity];
  size_t size_ = 0;
  bool overflowed_ = false;
};

// The texture factor as the pixel stage reads it (rgba, 0..1).
void decodeTextureFactor(D3DCOLOR factor, float out[4]);

// The inputs of each part in two runs: the resources (texture and target memory, always
// compared) and then the states (compared unless the caller's change count vouches for them).
// The pixel part's inputs leave out the texture factor.
void pixelResourcesOf(const PipelineState& state, StateKey& key);
void pixelStatesOf(const PipelineState& state, bool pretransformed, StateKey& key);
void vertexResourcesOf(const PipelineState& state, StateKey& key);
void vertexStatesOf(const PipelineState& state, StateKey& key);

// The inputs one part of the decode was last decoded from.
class PartInputs {
 public:
  PartInputs() = default;
  PartInputs(const PartInputs&) = delete;  // points into itself
  PartInputs& operator=(const PartInputs&) = delete;

  // Gathers the inputs of the next draw (`addResources` and `addStates` append their runs);
  // true when they are those of the last decode.
  template <typename AddResources, typename AddStates>
  bool gather(uint64_t serial, AddResources addResources, AddStates addStates) {
    candidate_->clear();
    addResources(*candidate_);
    candidateResourceWords_ = candidate_->size();
    statesGathered_ = false;
    bool statesCounted = valid_ && serial != 0 && serial == serial_;
    if (statesCounted && candidateResourceWords_ == resourceWords_ &&
        candidate_->prefixMatches(*current_, resourceWords_))
      return true;
    candidateSerial_ = serial;
    statesGathered_ = true;
    // States the count vouches for are those of the current key: taken from it, not gathered;
    // the resources differ then.
    if (statesCounted) {
      candidate_->append(*current_, resourceWords_);
      return false;
    }
    addStates(*candidate_);
    bool same = valid_ && *candidate_ == *current_;
    if (same) serial_ = serial;  // the count vouches for these states from now on
    return same;
  }
  // The whole key of the gathered inputs.
  const StateKey& key() const { return statesGathered_ ? *candidate_ : *current_; }
  // The gathered inputs become those of the last decode (the two keys trade places rather than
  // copy: this happens at every change of texture).
  void accept() {
    if (statesGathered_) {
      std::swap(current_, candidate_);
      resourceWords_ = candidateResourceWords_;
      serial_ = candidateSerial_;
      statesGathered_ = false;
    }
    valid_ = true;
  }

 private:
  StateKey keys_[2];
  StateKey* current_ = &keys_[0];
  StateKey* candidate_ = &keys_[1];
  size_t resourceWords_ = 0, candidateResourceWords_ = 0;
  uint64_t serial_ = 0, candidateSerial_ = 0;
  bool valid_ = false, statesGathered_ = false;
};

// Decoded pixel states by key, each with copies for the texture factors it was drawn with.
class PixelStateCache {
 public:
  // The decoded pixel state of `state`, whose pixel key is `key`.
  // The reference stays valid until the next call.
  const std::shared_ptr<PixelState>& find(const StateKey& key, const PipelineState& state, bool pretransformed,
                                          DecodeCache& decodeCache);
  // Forgets the states holding decoded compressed levels: once the caller may change resource
  // memory, their texels may no longer be what was decoded.
  void forgetDecodedLevels();

 private:
  // Copies of a decoded state by texture factor: open addressing, as draws look one up per
  // change of factor.
  class FactorCopies {
   public:
    const std::shared_ptr<PixelState>* find(DWORD factor) const;
    const std::shared_ptr<PixelState>& insert(DWORD factor, std::shared_ptr<PixelState> state);
    size_t size() const { return count_; }
    void clear();

   private:
    struct Slot {
      DWORD factor = 0;
      std::shared_ptr<PixelState> state;  // null: free
    };
    size_t slotOf(DWORD factor) const { return (factor * 0x9E3779B1u >> 8) & (slots_.size() - 1); }
    std::vector<Slot> slots_;
    size_t count_ = 0;
  };

  struct Entry {
    std::vector<uint32_t> key;
    std::shared_ptr<PixelState> decoded;  // as decoded, with the factor it was decoded with
    DWORD decodedFactor = 0;
    FactorCopies byFactor;
  };

  Entry& entryFor(const StateKey& key, const PipelineState& state, bool pretransformed, DecodeCache& decodeCache);
  Entry& use(size_t index);
  void remove(size_t index);
  const std::shared_ptr<PixelState>& withFactor(Entry& entry, DWORD factor);

  std::vector<std::unique_ptr<Entry>> entries_;
  // Beside the entries, for short scans: the hash of each one's key (compared before the key),
  // and when it was last used (the least recently used one makes room).
  std::vector<uint64_t> entryHashes_, entryUses_;
  size_t lastEntry_ = 0, previousEntry_ = 0;  // the entries the last draws used: looked at first
  uint64_t uses_ = 0;
};

}  // namespace swr
