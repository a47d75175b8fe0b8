// The message routine: texts meant for the engine go to the routine it
// registered, and are dropped when it registered none.
#include <cstdio>

#include "kwD3D8Context.h"

namespace {

constexpr size_t kMessageCapacity = 256;  // 255 characters and the terminator
char messageText[kMessageCapacity];

}  // namespace

void kwCD3D8Context::setMessageCallback(kwMessageCallback callback) { messageCallback = callback; }

void reportMessageV(kwCD3D8Context* context, const char* format, va_list arguments) {
  if (!context || !context->messageCallback || !format) return;
  // vsnprintf is bounded by the buffer and always terminates it, so a longer
  // message arrives cut to its first 255 characters.
  std::vsnprintf(messageText, kMessageCapacity, format, arguments);
  context->messageCallback(messageText);
}

void reportMessage(kwCD3D8Context* context, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  reportMessageV(context, format, arguments);
  va_end(arguments);
}

void reportText(kwCD3D8Context* context, const char* text) { reportMessage(context, "%s", text ? text : ""); }
