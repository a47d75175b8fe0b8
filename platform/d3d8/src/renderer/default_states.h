// The states of a Direct3D 8 device right after CreateDevice and after every Reset, shared by
// the device front end and by whatever builds a pipeline state by hand (tests, benchmarks).
#pragma once

#include "renderer.h"

namespace swr {

constexpr int kRenderStateCount = 256;
constexpr int kStageStateCount = 32;

// Writes all kRenderStateCount render states; D3DRS_ZENABLE follows whether the device has an
// automatic depth surface, D3DRS_POINTSIZE_MAX the device's largest point size.
void writeDefaultRenderStates(DWORD* renderStates, bool autoDepthStencil, float maxPointSize);

// Writes all kStageStateCount states of one texture stage.
void writeDefaultStageStates(DWORD* stageStates, DWORD stage);

// Every render and stage state at its default, identity transforms, the rest zero.
PipelineState defaultPipelineState();

}  // namespace swr
