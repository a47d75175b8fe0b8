// The shared library, loaded as the engine loads it: kwDriverEntry is its
// only export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "kwDriverEntry.h"
#include "kwRenderContext.h"

namespace {

TEST(DriverLibrary, ExportsOnlyTheEntryPoint) {
  void* library = dlopen(KWDX8_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();

  auto entry = reinterpret_cast<kwDriverEntryFunction>(dlsym(library, "kwDriverEntry"));
  ASSERT_NE(entry, nullptr);
  // Internal routines stay hidden.
  EXPECT_EQ(dlsym(library, "_Z13reportMessageP14kwCD3D8ContextPKcz"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN14kwCD3D8ContextC1Ev"), nullptr);

  kwCRenderContext* context = entry(true);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(entry(true), context);
  EXPECT_EQ(entry(false), nullptr);
  dlclose(library);
}

}  // namespace
