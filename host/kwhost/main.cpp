// kwdemo: loads the render driver, obtains its render context, makes it the
// engine's active context and reports what the driver says about the
// machine.
//
//   kwdemo [--driver PATH] [--out DIR]
#include <cstdio>
#include <cstring>
#include <string>

#include "driverLoader.h"
#include "kwRenderContext.h"
#include "kwRenderDevice.h"

namespace {

struct Options {
  std::string driverPath;
  std::string outputFolder;  // where rendered frames will go
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--driver") == 0 && hasValue) {
      options.driverPath = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
      options.outputFolder = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--driver PATH] [--out DIR]\n", argv[0]);
      return false;
    }
  }
  if (options.driverPath.empty()) options.driverPath = DriverLoader::defaultPath();
  return true;
}

void reportAdapters(kwCRenderContext* context) {
  const int adapters = context->getAdapterCount();
  std::printf("adapters: %d\n", adapters);
  for (int i = 0; i < adapters; ++i) {
    const char* name = context->getAdapterName(i);
    std::printf("adapter %d: %s\n", i, name ? name : "(no name)");
  }
  std::printf("largest texture: %d\n", context->getMaxTextureSize());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;

  DriverLoader loader;
  if (!loader.load(options.driverPath)) {
    std::fprintf(stderr, "kwdemo: %s\n", loader.error().c_str());
    return 1;
  }
  kwCRenderContext* context = loader.entry()(true);
  if (!context) {
    std::fprintf(stderr, "kwdemo: the driver made no render context\n");
    return 1;
  }
  kwCRenderDevice::setActiveContext(context);
  reportAdapters(context);
  kwCRenderDevice::setActiveContext(nullptr);
  loader.entry()(false);
  return 0;
}
