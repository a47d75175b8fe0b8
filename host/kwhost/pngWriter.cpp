/*
 * Encodes 0xAARRGGBB pixels as an 8-bit RGB PNG in memory and writes the result to a file. The
 * pixels lose their alpha, each row is filtered to make it compress better, the filtered bytes go
 * through a small deflate coder into a zlib stream, and that stream becomes the single IDAT chunk.
 * Every stage holds the whole picture in memory, and the same pixels give the same bytes each
 * time.
 */
#include "pngWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// ---- Checksums -------------------------------------------------------------------------------

uint32_t crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
  // Entry n is what eight single-bit steps make of byte n, so the loop below can take a byte at a
  // time. Built once, on the first call.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  // Inverting on the way in and out lets an earlier result be passed as crc to carry on over
  // further bytes.
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The single byte 0x61 gives a = 98 and b = 98, so 0x00620062. Reducing at each step keeps both
// sums below the modulus and within 16 bits.
uint32_t adler32(const std::vector<uint8_t>& bytes) {
  constexpr uint32_t kModulus = 65521;
  uint32_t a = 1, b = 0;
  for (uint8_t byte : bytes) {
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return b << 16 | a;
}

// 640 is appended as 00 00 02 80.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// ---- Row filters -----------------------------------------------------------------------------

constexpr int kChannels = 3;

// Picks the neighbour nearest to left + up - upLeft. With 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and up wins. Ties go to left, then up; a decoder repeats this choice,
// so the order must not change.
uint8_t paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return uint8_t(left);
  return uint8_t(toUp <= toUpLeft ? up : upLeft);
}

// The row under filter type 0 (none) to 4 (Paeth), without the type byte.
void filterRow(int type, const uint8_t* row, const uint8_t* previous, size_t length, uint8_t* out) {
  for (size_t i = 0; i < length; ++i) {
    // The left neighbour is the same colour channel one pixel back, hence kChannels bytes.
    // Neighbours outside the picture count as 0.
    const int left = i >= kChannels ? row[i - kChannels] : 0;
    const int up = previous ? previous[i] : 0;
    const int upLeft = (previous && i >= kChannels) ? previous[i - kChannels] : 0;
    // The difference is kept modulo 256: 5 with a prediction of 250 is stored as 11, and a
    // decoder's 250 + 11 wraps back to 5.
    int predicted = 0;
    switch (type) {
      // clang-format off
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = (left + up) / 2; break;
      case 4: predicted = paeth(left, up, upLeft); break;
      default: break;
    }
    // clang-format on
    out[i] = uint8_t(row[i] - predicted);
  }
}

// Each row takes the filter whose output bytes, read as signed, sum to the
// least magnitude: the usual choice, and it compresses smooth pictures well.
std::vector<uint8_t> filteredImage(int width, int height, const std::vector<uint32_t>& argb) {
  const size_t length = size_t(width) * kChannels;
  std::vector<uint8_t> out;
  // One extra byte a row for the filter type.
  out.reserve((length + 1) * size_t(height));
  std::vector<uint8_t> row(length), previous(length), candidate(length), best(length);
  for (int y = 0; y < height; ++y) {
    const uint32_t* pixels = argb.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3 + 0] = uint8_t(pixels[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(pixels[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(pixels[x]);
    }
    int bestType = 0;
    uint64_t bestCost = UINT64_MAX;
    for (int type = 0; type <= 4; ++type) {
      // Prediction works on the unfiltered bytes of the row above, which is what previous holds;
      // the first row has none.
      filterRow(type, row.data(), y > 0 ? previous.data() : nullptr, length, candidate.data());
      uint64_t cost = 0;
      // Byte 255 stands for -1 and costs 1; byte 128 costs the most, 128.
      for (uint8_t byte : candidate) cost += byte < 128 ? byte : 256 - byte;
      // On equal cost the lower filter type stays. The swap keeps the winner without copying, and
      // candidate is fully overwritten in the next round.
      if (cost < bestCost) bestCost = cost, bestType = type, best.swap(candidate);
    }
    out.push_back(uint8_t(bestType));
    out.insert(out.end(), best.begin(), best.end());
    // Keeps the raw row for the next prediction; the buffer row gets in exchange is refilled
    // completely.
    previous.swap(row);
  }
  return out;
}

// ---- Deflate with the fixed Huffman codes --------------------------------------------------

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& output) : out(output) {}
  // `count` bits of `value`, least significant first.
  void bits(uint32_t value, int count) {
    // Bits fill each byte from its lowest position up. The block header, bits(1, 1) then bits(1,
    // 2), leaves pending at binary 011 with used at 3.
    for (int i = 0; i < count; ++i) {
      pending |= ((value >> i) & 1u) << used;
      if (++used == 8) flushByte();
    }
  }
  // A Huffman code goes most significant bit first.
  void code(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bits(value >> i, 1);
  }
  // Pads the last byte with zero bits. Without this call up to seven bits would be lost.
  void finish() {
    if (used > 0) flushByte();
  }

 private:
  void flushByte() {
    out.push_back(uint8_t(pending));
    pending = 0;
    used = 0;
  }
  std::vector<uint8_t>& out;
  uint32_t pending = 0;
  int used = 0;
};

// Symbols 0 to 255 are bytes, 256 ends the block and higher ones are match lengths. Byte 65
// becomes 0x71 in 8 bits, byte 200 becomes 0x1C8 in 9.
void writeLiteral(BitWriter& writer, uint32_t symbol) {
  if (symbol < 144)
    writer.code(0x30 + symbol, 8);
  else if (symbol < 256)
    writer.code(0x190 + symbol - 144, 9);
  else if (symbol < 280)
    writer.code(symbol - 256, 7);
  else
    writer.code(0xC0 + symbol - 280, 8);
}

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768; anything smaller would run the searches
// off the front of the tables. Length 20 with distance 100 gives symbol 269 plus 1 in 2 extra
// bits, then distance code 13 plus 3 in 5 extra bits.
void writeMatch(BitWriter& writer, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  writeLiteral(writer, uint32_t(257 + l));
  writer.bits(uint32_t(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  writer.code(uint32_t(d), 5);
  writer.bits(uint32_t(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr size_t kWindow = 32768;
constexpr int kHashBits = 15;
constexpr int kChainLimit = 32;  // candidates tried a position: speed against size

// Reads three bytes, so the caller must make sure that i + 2 is inside the data. The top 15 bits
// of the product index head.
uint32_t hashAt(const std::vector<uint8_t>& data, size_t i) {
  const uint32_t key = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
  return (key * 2654435761u) >> (32 - kHashBits);
}

// One final block with the fixed codes; greedy matches found through hash
// chains over the last 32 KiB.
void deflateFixed(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
  BitWriter writer(out);
  writer.bits(1, 1);  // final block
  writer.bits(1, 2);  // fixed Huffman codes
  // head: the latest position of each hash; chain: for each position of
  // the window, the previous one with the same hash.
  std::vector<int64_t> head(size_t(1) << kHashBits, -1);
  std::vector<int64_t> chain(kWindow, -1);
  auto insert = [&](size_t i) {
    // The last two positions cannot start a three-byte match and hashAt would read past the end.
    if (i + kMinMatch > data.size()) return;
    const uint32_t h = hashAt(data, i);
    // The old head must be saved in the chain before it is replaced, or the earlier positions
    // would be lost.
    chain[i % kWindow] = head[h];
    head[h] = int64_t(i);
  };
  size_t i = 0;
  while (i < data.size()) {
    int bestLength = 0;
    size_t bestDistance = 0;
    if (i + kMinMatch <= data.size()) {
      const size_t limit = std::min<size_t>(kMaxMatch, data.size() - i);
      int64_t candidate = head[hashAt(data, i)];
      // Slots of the chain are reused after a window's length, so only
      // candidates inside the window are followed.
      for (int tries = 0; candidate >= 0 && i - size_t(candidate) < kWindow && tries < kChainLimit; ++tries) {
        const size_t from = size_t(candidate);
        // The compared run may pass i itself, which allows a distance shorter than the length:
        // "aaaaaa" becomes one literal and a match of length 5 at distance 1. Comparing the bytes
        // also weeds out positions that merely share the hash.
        size_t length = 0;
        while (length < limit && data[from + length] == data[i + length]) ++length;
        // Candidates come nearest first, so among equal lengths the shortest distance stays.
        if (int(length) > bestLength) {
          bestLength = int(length);
          bestDistance = i - from;
          if (length == limit) break;
        }
        candidate = chain[from % kWindow];
      }
    }
    if (bestLength >= kMinMatch) {
      writeMatch(writer, bestLength, int(bestDistance));
      // Positions inside the match are entered too, so later matches can start there.
      for (int k = 0; k < bestLength; ++k) insert(i + size_t(k));
      i += size_t(bestLength);
    } else {
      writeLiteral(writer, data[i]);
      insert(i);
      ++i;
    }
  }
  // Written even for empty data, since a decoder reads on until it meets this symbol.
  writeLiteral(writer, 256);  // end of block
  writer.finish();
}

std::vector<uint8_t> zlibStream(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = {0x78, 0x9C};  // deflate, 32 KiB window; header check multiple of 31
  deflateFixed(data, out);
  // The checksum is taken over the uncompressed data, and it starts on a whole byte because
  // deflateFixed has flushed its last bits.
  appendBigEndian(out, adler32(data));
  return out;
}

// ---- Chunks ----------------------------------------------------------------------------------

void appendChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& body) {
  appendBigEndian(png, uint32_t(body.size()));
  // The CRC covers type and body but not the length field. An index is kept because the inserts
  // may move the buffer.
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  appendBigEndian(png, crc32(png.data() + typeAt, body.size() + 4));
}

}  // namespace

std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint32_t>& argb) {
  // An empty result means failure, and writePng takes it so before it opens the file.
  if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height)) return {};
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  appendBigEndian(header, uint32_t(width));
  appendBigEndian(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", zlibStream(filteredImage(width, height, argb)));
  appendChunk(png, "IEND", {});
  return png;
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint32_t>& argb) {
  const std::vector<uint8_t> png = encodePng(width, height, argb);
  if (png.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // Buffered bytes may reach the disk only now, so a failed close counts as a failed write, and
  // the incomplete file is removed.
  const bool closed = std::fclose(file) == 0;
  if (!(written && closed)) std::remove(path.c_str());
  return written && closed;
}
