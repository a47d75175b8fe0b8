#ifndef KW_D3D8_TEXTURE_MEMORY_MANAGER_H
#define KW_D3D8_TEXTURE_MEMORY_MANAGER_H

#include <cstdint>

#include "kwArray.h"

class kwCD3D8Texture;
struct FrameStats;

// A piece of the software texture arena. Free blocks have no owner; a block in
// use is held only by its texture's memoryBlock field.
struct TextureMemoryBlock {
  uint32_t offset = 0;  // first byte in the arena
  uint32_t size = 0;  // bytes
  kwCD3D8Texture* owner = nullptr;
  uint32_t uses = 0;  // touches while in use
};

// A software model of a fixed amount of texture memory: an arena cut into
// blocks, a free list that merges neighbours, and the textures holding a block
// ordered by how often they were used. A texture that is needed and has no
// block gets one by first fit, evicting the least-used textures when the arena
// is full. Textures are otherwise held by Direct3D's managed pool; nothing in
// the driver runs this model on its own.
//
// The arena is made of bands of kBandSize bytes. Blocks merge only inside one
// band, so no block ever crosses a band boundary and no request larger than a
// band can be met.
class kwCTextureMemoryManager {
 public:
  static constexpr uint32_t kBandSize = 0x200000;
  // One band and 8 bytes: the largest arena there is.
  static constexpr int32_t kDefaultArenaSize = 0x200008;

  kwCTextureMemoryManager();
  ~kwCTextureMemoryManager();
  kwCTextureMemoryManager(const kwCTextureMemoryManager&) = delete;
  kwCTextureMemoryManager& operator=(const kwCTextureMemoryManager&) = delete;

  // The arena size for the next reset: n rounded up to a multiple of 8 when
  // n > 0, else -1 (the default arena).
  int32_t getRequestedSize() const { return requestedSize; }
  void setRequestedSize(int32_t n);

  // Writes the request, hit and miss counts into the last three counters of
  // the record and starts counting again.
  void takeStatistics(FrameStats* stats);

  // Makes sure the texture holds a block, evicting as needed. A request that
  // can never fit leaves the texture without a block.
  void touch(kwCD3D8Texture* texture);
  // Gives the texture's block back; a texture without one is left alone.
  void release(kwCD3D8Texture* texture);

  // Gives every block back and rebuilds the free list for the arena size.
  void reset();
  // Gives every block back and empties both lists, without rebuilding.
  void clear();
  // Appends free blocks for the arena size without clearing the list first.
  void addFreeArena();

  // First fit; null when no free block is large enough.
  TextureMemoryBlock* allocateBlock(uint32_t size);
  // Returns a block to the free list (sorted by offset), merging it with its
  // neighbours in the same band; the list owns it from then on.
  void insertFreeBlock(TextureMemoryBlock* block);

  // The lists and counters, in this order.
  kwCArray<TextureMemoryBlock*> freeBlocks;
  kwCArray<kwCD3D8Texture*> residentTextures;  // fewest uses first
  uint32_t requestCount = 0;
  uint32_t hitCount = 0;
  uint32_t missCount = 0;
  int32_t requestedSize = -1;
  int32_t arenaSize = kDefaultArenaSize;

 private:
  // The largest request that a block can ever meet.
  uint32_t largestPossibleRequest() const;
  void recordUse(kwCD3D8Texture* texture);
  // A block for the texture by first fit and eviction; null when none can be had.
  TextureMemoryBlock* findRoom(uint32_t size);
  kwCD3D8Texture* firstResidentWithBlockOf(uint32_t size) const;
  void makeResident(kwCD3D8Texture* texture, TextureMemoryBlock* block);
  void freeAllBlocks();
};

#endif
