#ifndef KW_ARRAY_H
#define KW_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kwAllocator.h"

// The engine's growable array. Elements are plain values copied by bytes
// and never owned: destroying the array frees its block, not what the
// elements point to. The block comes from kwPrivateNew; the first growth
// allocates one element and every later one doubles the capacity. Removal
// keeps the order of the remaining elements. Equality of elements is
// bitwise.
template <typename T>
class kwCArray {
  static_assert(std::is_trivially_copyable<T>::value, "kwCArray holds plain values only");

 public:
  kwCArray() = default;
  virtual ~kwCArray() {
    if (items) kwPrivateDelete(items);
  }
  kwCArray(const kwCArray&) = delete;
  kwCArray& operator=(const kwCArray&) = delete;

  int32_t getCount() const { return count; }
  int32_t getCapacity() const { return capacity; }
  bool isEmpty() const { return count == 0; }
  // The caller keeps the index in range.
  T& operator[](int32_t i) { return items[i]; }
  const T& operator[](int32_t i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }

  // Appends the value, growing first when the block is full. Answers false
  // and stores nothing when the block cannot grow (capacity at its bound or
  // the allocator delivered nothing).
  bool append(const T& value) {
    const T copy = value;  // the value may live in the block that is about to move
    if (count == capacity) {
      if (capacity > kMaxCapacity / 2) return false;
      const int32_t grown = (capacity == 0) ? 1 : capacity * 2;
      if (!reallocate(grown)) return false;
    }
    std::memcpy(static_cast<void*>(&items[count]), &copy, sizeof(T));
    ++count;
    return true;
  }

  // Sets the capacity to exactly n when n > 0 and n >= count (also when n
  // equals the capacity: the elements move to a new block). Otherwise, or
  // when no block can be had, nothing changes.
  void reserve(int32_t n) {
    if (n <= 0 || n < count) return;
    reallocate(n);
  }

  // Index of the first element equal to the value, or -1.
  int32_t indexOf(const T& value) const {
    for (int32_t i = 0; i < count; ++i)
      if (std::memcmp(&items[i], &value, sizeof(T)) == 0) return i;
    return -1;
  }

  bool contains(const T& value) const { return indexOf(value) >= 0; }

  // Removes element i when 0 <= i < count; the later elements move down.
  void removeAt(int32_t i) {
    if (i < 0 || i >= count) return;
    const size_t tail = static_cast<size_t>(count - i - 1) * sizeof(T);
    if (tail) std::memmove(static_cast<void*>(&items[i]), &items[i + 1], tail);
    --count;
  }

  // Removes every element equal to the value; the others keep their order.
  void remove(const T& value) {
    for (int32_t i = indexOf(value); i >= 0; i = indexOf(value)) removeAt(i);
  }

  // Empties the array; the block and the capacity are kept.
  void clear() { count = 0; }

  // Fields in the engine's order; other code reads them directly.
  T* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

 private:
  static constexpr int32_t kMaxCapacity = INT32_MAX;

  bool reallocate(int32_t n) {
    const size_t elements = static_cast<size_t>(n);
    if (elements > SIZE_MAX / sizeof(T)) return false;
    void* block = nullptr;
    kwPrivateNew(elements * sizeof(T), &block);
    if (!block) return false;
    if (count > 0) std::memcpy(block, items, static_cast<size_t>(count) * sizeof(T));
    if (items) kwPrivateDelete(items);
    items = static_cast<T*>(block);
    capacity = n;
    return true;
  }
};

#endif
