#ifndef KW_ENGINE_STATICS_H
#define KW_ENGINE_STATICS_H

#include <cstdint>

// Process-wide engine settings the render driver reads.

class kwCScene {
 public:
  // Fonts are TrueType fonts instead of glyph sheets. Must not change while
  // fonts exist.
  static bool useTrueType;
};

class kwCMap {
 public:
  // Non-null while a map is current.
  static kwCMap* current_map;
  static float detail_level;
};

class kwCAnimator {
 public:
  // Frames the engine has run; 0 before the first.
  static int32_t getFrameCount();
  // Engine clock in milliseconds.
  static uint32_t getTime();
};

#endif
