#ifndef KW_HOST_FRAME_LOOP_H
#define KW_HOST_FRAME_LOOP_H

#include <functional>
#include <string>

#include "frameCapture.h"
#include "options.h"

class kwCRenderContext;

// Brings the driver up on a window of the requested size, draws the demo
// scene for the requested number of frames and writes each presented frame
// as <out>/frame_NNN.png, then shuts the driver down. The frame hook, when
// given, sees every presented frame; the initialised hook sees the context
// once its device exists. Answers the process exit code.
int runDemo(kwCRenderContext& context, const Options& options,
            const std::function<void(int frame, const CapturedFrame&)>& onFrame = nullptr,
            const std::function<void(kwCRenderContext&)>& onInitialised = nullptr);

// "<folder>/frame_007.png" for frame 7.
std::string framePath(const std::string& folder, int frame);

#endif
