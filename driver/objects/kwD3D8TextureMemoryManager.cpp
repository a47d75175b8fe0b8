#include "kwD3D8TextureMemoryManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kwD3D8Texture.h"
#include "kwRenderRecords.h"

namespace {

constexpr uint32_t kBandShift = 21;  // kBandSize == 1 << kBandShift
constexpr uint32_t kLargestUseCount = UINT32_MAX;
constexpr int kFirstStatisticsCounter = 7;  // requests, hits, misses in counters 7, 8, 9

bool sameBand(uint32_t a, uint32_t b) { return (a >> kBandShift) == (b >> kBandShift); }

uint64_t blockEnd(const TextureMemoryBlock* block) { return uint64_t(block->offset) + block->size; }

// Inserts the value at index i, the later elements moving one place back.
// Answers false, changing nothing, when the array cannot grow.
template <typename T>
bool insertAt(kwCArray<T>& array, int32_t i, const T& value) {
  if (!array.append(value)) return false;
  const size_t moved = static_cast<size_t>(array.count - 1 - i) * sizeof(T);
  if (moved) {
    std::memmove(static_cast<void*>(&array.items[i + 1]), &array.items[i], moved);
    std::memcpy(static_cast<void*>(&array.items[i]), &value, sizeof(T));
  }
  return true;
}

}  // namespace

kwCTextureMemoryManager::kwCTextureMemoryManager() { addFreeArena(); }

kwCTextureMemoryManager::~kwCTextureMemoryManager() { clear(); }

void kwCTextureMemoryManager::setRequestedSize(int32_t n) {
  if (n <= 0) {
    requestedSize = -1;
    return;
  }
  // Rounded in 64 bits: sizes just below the 32-bit maximum would wrap.
  const int64_t rounded = (int64_t(n) + 7) & ~int64_t(7);
  requestedSize = static_cast<int32_t>(std::min<int64_t>(rounded, INT32_MAX & ~7));
}

void kwCTextureMemoryManager::takeStatistics(FrameStats* stats) {
  if (!stats) return;
  stats->counters[kFirstStatisticsCounter] = requestCount;
  stats->counters[kFirstStatisticsCounter + 1] = hitCount;
  stats->counters[kFirstStatisticsCounter + 2] = missCount;
  requestCount = hitCount = missCount = 0;
}

// ---- textures -----------------------------------------------------------------------------

void kwCTextureMemoryManager::touch(kwCD3D8Texture* texture) {
  if (!texture) return;
  ++requestCount;
  if (texture->memoryBlock) {
    ++hitCount;
    recordUse(texture);
    return;
  }
  ++missCount;
  if (TextureMemoryBlock* block = findRoom(texture->byteSize)) makeResident(texture, block);
}

// Counts the use and moves the texture back past the textures used less, so
// that the list stays ordered by rising use count.
void kwCTextureMemoryManager::recordUse(kwCD3D8Texture* texture) {
  TextureMemoryBlock* block = texture->memoryBlock;
  if (block->uses != kLargestUseCount) ++block->uses;
  int32_t i = residentTextures.indexOf(texture);
  if (i < 0) return;
  while (i + 1 < residentTextures.count) {
    kwCD3D8Texture* next = residentTextures[i + 1];
    if (block->uses <= next->memoryBlock->uses) break;
    residentTextures[i + 1] = texture;
    residentTextures[i] = next;
    ++i;
  }
}

uint32_t kwCTextureMemoryManager::largestPossibleRequest() const {
  return std::min<uint32_t>(kBandSize, static_cast<uint32_t>(std::max<int32_t>(arenaSize, 0)));
}

// Eviction first gives back the first texture whose block alone is large
// enough, then the least-used ones, until the request fits. A request that no
// block could ever meet evicts nothing, and an empty resident list ends the
// search, so the loop always ends.
TextureMemoryBlock* kwCTextureMemoryManager::findRoom(uint32_t size) {
  if (size > largestPossibleRequest()) return nullptr;
  for (;;) {
    if (TextureMemoryBlock* block = allocateBlock(size)) return block;
    if (kwCD3D8Texture* fitting = firstResidentWithBlockOf(size)) {
      release(fitting);
      if (TextureMemoryBlock* block = allocateBlock(size)) return block;
    }
    if (residentTextures.isEmpty()) return nullptr;
    release(residentTextures[0]);
  }
}

kwCD3D8Texture* kwCTextureMemoryManager::firstResidentWithBlockOf(uint32_t size) const {
  for (kwCD3D8Texture* texture : residentTextures)
    if (texture->memoryBlock->size >= size) return texture;
  return nullptr;
}

void kwCTextureMemoryManager::makeResident(kwCD3D8Texture* texture, TextureMemoryBlock* block) {
  if (!insertAt(residentTextures, 0, texture)) {
    insertFreeBlock(block);
    return;
  }
  block->owner = texture;
  block->uses = 1;
  texture->memoryBlock = block;
}

void kwCTextureMemoryManager::release(kwCD3D8Texture* texture) {
  if (!texture || !texture->memoryBlock) return;
  TextureMemoryBlock* block = texture->memoryBlock;
  texture->memoryBlock = nullptr;
  residentTextures.remove(texture);
  insertFreeBlock(block);
}

// ---- the arena ----------------------------------------------------------------------------

void kwCTextureMemoryManager::reset() {
  clear();
  addFreeArena();
}

void kwCTextureMemoryManager::clear() {
  for (kwCD3D8Texture* texture : residentTextures) {
    delete texture->memoryBlock;
    texture->memoryBlock = nullptr;
  }
  residentTextures.clear();
  freeAllBlocks();
}

void kwCTextureMemoryManager::freeAllBlocks() {
  for (TextureMemoryBlock* block : freeBlocks) delete block;
  freeBlocks.clear();
}

// A requested size can only shrink the arena: anything from one band and 8
// bytes up gives the default.
void kwCTextureMemoryManager::addFreeArena() {
  arenaSize = (requestedSize > 0 && requestedSize < kDefaultArenaSize) ? requestedSize : kDefaultArenaSize;
  const uint32_t total = static_cast<uint32_t>(arenaSize);
  for (uint32_t offset = 0; offset < total;) {
    const uint32_t size = std::min(kBandSize, total - offset);
    TextureMemoryBlock* block = new (std::nothrow) TextureMemoryBlock;
    if (!block) return;
    block->offset = offset;
    block->size = size;
    insertFreeBlock(block);
    offset += size;
  }
}

TextureMemoryBlock* kwCTextureMemoryManager::allocateBlock(uint32_t size) {
  for (int32_t i = 0; i < freeBlocks.count; ++i) {
    TextureMemoryBlock* free = freeBlocks[i];
    if (free->size < size) continue;
    if (free->size == size) {
      freeBlocks.removeAt(i);
      return free;
    }
    TextureMemoryBlock* block = new (std::nothrow) TextureMemoryBlock;
    if (!block) return nullptr;
    block->offset = free->offset;
    block->size = size;
    free->offset += size;
    free->size -= size;
    return block;
  }
  return nullptr;
}

void kwCTextureMemoryManager::insertFreeBlock(TextureMemoryBlock* block) {
  if (!block) return;
  block->owner = nullptr;
  int32_t i = 0;
  while (i < freeBlocks.count && freeBlocks[i]->offset <= block->offset) ++i;

  TextureMemoryBlock* before = i > 0 ? freeBlocks[i - 1] : nullptr;
  TextureMemoryBlock* after = i < freeBlocks.count ? freeBlocks[i] : nullptr;
  const bool joinBefore = before && sameBand(before->offset, block->offset) && blockEnd(before) == block->offset;
  const bool joinAfter = after && sameBand(block->offset, after->offset) && blockEnd(block) == after->offset;

  if (joinBefore) {
    block->offset = before->offset;
    block->size += before->size;
    freeBlocks[i - 1] = block;
    delete before;
  }
  if (joinAfter) {
    block->size += after->size;
    if (joinBefore) {
      freeBlocks.removeAt(i);
    } else {
      freeBlocks[i] = block;
    }
    delete after;
  }
  if (!joinBefore && !joinAfter && !insertAt(freeBlocks, i, block)) delete block;
}
