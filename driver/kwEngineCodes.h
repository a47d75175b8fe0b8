#ifndef KW_ENGINE_CODES_H
#define KW_ENGINE_CODES_H

// The codes the engine passes for draw, depth, clear, filtering, fog, clipping
// and line modes, with the values the settings hold before the engine sets
// them, and the constants several of the driver's files share.

#include <cstdint>

#include "kwColour.h"

// ---- draw modes (setDrawMode) ----
constexpr uint32_t kDrawModeFlat2d = 0;
constexpr uint32_t kDrawMode3d = 1;
constexpr uint32_t kDrawModeTextured2d = 2;
constexpr uint32_t kDrawModeFlat2dAlso = 3;  // a second code for flat 2D
constexpr int32_t kDrawModeNone = 4;  // at construction: no mode in force
// Written after a device recovery: no mode in force, so the next setDrawMode
// sends its states again.
constexpr int32_t kDrawModeForgotten = -1;

// ---- depth modes (setDepthMode) ----
constexpr uint32_t kDepthModeOff = 0;
constexpr uint32_t kDepthModeTestInWindow = 1;  // less-equal, no writes, the window's viewport
constexpr uint32_t kDepthModeTestGreater = 2;  // greater, no writes
constexpr uint32_t kDepthModeAlways = 3;
constexpr uint32_t kDepthModeLessEqual = 4;
constexpr uint32_t kDepthModeLess = 5;
constexpr uint32_t kDepthModeGreater = 6;
constexpr uint32_t kDepthModeGreaterEqual = 7;
constexpr uint32_t kDepthModeInvert = 8;  // inverts the comparison of the mode in force
constexpr uint32_t kDepthPresetCount = 8;  // modes below this set depth states
constexpr int32_t kDepthModeNone = 9;  // at construction: none of the presets

// ---- clear modes (setClearMode): what a frame clears and whether it is presented ----
constexpr int32_t kClearModeClear = 0;  // clears the current window
constexpr int32_t kClearModeNoClear = 1;  // selects the default window, clears nothing, no present
constexpr int32_t kClearModeNoPresent = 2;  // selects the default window and clears, no present
constexpr int32_t kClearModeDefaultWindow = 3;  // at construction: the default window, cleared

// ---- filtering (setFiltering) ----
constexpr int32_t kFilteringPoint = 0;
constexpr int32_t kFilteringLinear = 1;
constexpr int32_t kFilteringNone = 2;  // at construction: neither, so the first setting is sent

// ---- fog (setFog): fog is on only at kFogOn ----
constexpr int32_t kFogOff = 0;
constexpr int32_t kFogOn = 1;
constexpr int32_t kFogNone = 2;  // at construction

// ---- clipping (setClipping) ----
constexpr int32_t kClippingOff = 0;
constexpr int32_t kClippingOn = 1;
constexpr int32_t kAllPlanes = 255;  // plane mask with every clip plane

// ---- line modes (setLineMode) ----
constexpr int32_t kLineModeAdditive = 0;  // additive, textured lines
constexpr int32_t kLineModeMaterial = 2;  // lines take the current material, as 3D drawing does

// ---- shared constants ----
constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.0055555557f;  // 1 / 180: radians are degrees x kPi x kDegree
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
inline kwCColour opaqueWhite() { return kwCColour::fromValue(kOpaqueWhite); }
constexpr float kChannelScale = 1.0f / 256.0f;  // an engine colour channel into a Direct3D one
constexpr int32_t kVerticesPerQuad = 4;
constexpr int32_t kIndicesPerQuad = 6;  // two triangles

#endif
