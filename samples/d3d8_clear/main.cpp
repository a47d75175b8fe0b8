// d3d8_clear: the smallest complete Direct3D 8 program. It registers a window class, opens
// a 640 x 480 window, creates a windowed device, clears the back buffer to a background
// colour with a band of rectangles across it, reads the back buffer back, checks the pixels
// and presents each frame while pumping messages.
//
//   d3d8_clear [--frames N] [--out file.png]
//
// N frames are shown (0: until the window is closed); the first frame is checked and, where
// PNG support is built in, written to the file.
#include <windows.h>
#include <d3d8.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef KW_SAMPLE_WRITES_PNG
#include <png.h>
#endif

namespace {

// One size serves the window's client area, the back buffer, the pixel vector and the PNG, so
// index arithmetic such as y * kWidth + x holds across all of them.
const int kWidth = 640;
const int kHeight = 480;
const D3DCOLOR kBackground = D3DCOLOR_XRGB(32, 64, 160);
const D3DCOLOR kBand = D3DCOLOR_XRGB(240, 200, 40);
// The band: four squares of 80 pixels on the middle row.
const int kSquare = 80;
// With a gap as wide as a square after each, the band takes 4 * 2 * 80 = 640 pixels, exactly
// kWidth; changing one of the three constants means rechecking the others.
const int kSquareCount = 4;

struct Options {
  int frames = 1;
  std::string out = "d3d8_clear.png";
};

// An option given last without its value fails the i + 1 < argc test and falls through to the
// usage text, as an unknown word does. Zero is a valid frame count; a negative one answers false,
// and main then exits with 2.
bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      options.frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      options.out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: d3d8_clear [--frames N] [--out file.png]\n");
      return false;
    }
  }
  return options.frames >= 0;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      // DestroyWindow sends WM_DESTROY, which posts WM_QUIT; runFrames takes that from the queue
      // and stops, so Escape and the close button end the same way.
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

HWND createMainWindow(HINSTANCE instance) {
  WNDCLASSEX windowClass;
  // The members not set below, such as the menu name, the small icon and the extra byte counts,
  // must be zero rather than stack leftovers.
  std::memset(&windowClass, 0, sizeof(windowClass));
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  windowClass.lpszClassName = "D3D8ClearSample";
  if (!RegisterClassEx(&windowClass)) return NULL;

  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame = {0, 0, kWidth, kHeight};
  // Grows the rectangle by border and caption so that the client area, not the whole window, is
  // 640 x 480. Left and top turn negative, hence the differences passed as width and height.
  AdjustWindowRect(&frame, style, FALSE);
  HWND window = CreateWindow("D3D8ClearSample", "Direct3D 8 clear", style, CW_USEDEFAULT, CW_USEDEFAULT,
                             frame.right - frame.left, frame.bottom - frame.top, NULL, NULL, instance, NULL);
  if (window == NULL) return NULL;
  ShowWindow(window, SW_SHOWDEFAULT);
  UpdateWindow(window);
  return window;
}

IDirect3DDevice8* createDevice(IDirect3D8* d3d, HWND window) {
  D3DDISPLAYMODE mode;
  if (FAILED(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return NULL;
  D3DPRESENT_PARAMETERS parameters;
  std::memset(&parameters, 0, sizeof(parameters));
  parameters.BackBufferWidth = kWidth;
  parameters.BackBufferHeight = kHeight;
  // A windowed Direct3D 8 back buffer takes the desktop's format, so the pixels may be 16 or 32
  // bits wide and readBackBuffer has to look at the format.
  parameters.BackBufferFormat = mode.Format;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  // Without this flag LockRect on the back buffer fails, and readBackBuffer depends on it.
  parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  IDirect3DDevice8* device = NULL;
  HRESULT result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &parameters, &device);
  if (FAILED(result)) {
    std::fprintf(stderr, "CreateDevice failed: 0x%08lx\n", (unsigned long)result);
    return NULL;
  }
  return device;
}

// Clears the whole target first, then only the listed rectangles. The squares start at x = 40,
// 200, 360 and 520 and span rows 200 to 279, since x2 and y2 are exclusive. The depth and stencil
// arguments have no effect with D3DCLEAR_TARGET alone.
void clearFrame(IDirect3DDevice8* device) {
  device->Clear(0, NULL, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
  D3DRECT squares[kSquareCount];
  const int top = (kHeight - kSquare) / 2;
  for (int i = 0; i < kSquareCount; ++i) {
    const LONG left = LONG(kSquare / 2 + i * 2 * kSquare);
    squares[i].x1 = left;
    squares[i].y1 = top;
    squares[i].x2 = left + kSquare;
    squares[i].y2 = top + kSquare;
  }
  device->Clear(kSquareCount, squares, D3DCLEAR_TARGET, kBand, 1.0f, 0);
}

// The back buffer as 0x00RRGGBB pixels, read by locking it.
bool readBackBuffer(IDirect3DDevice8* device, std::vector<uint32_t>& pixels) {
  IDirect3DSurface8* backBuffer = NULL;
  if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return false;
  D3DSURFACE_DESC description;
  D3DLOCKED_RECT locked;
  bool read = false;
  if (SUCCEEDED(backBuffer->GetDesc(&description)) &&
      SUCCEEDED(backBuffer->LockRect(&locked, NULL, D3DLOCK_READONLY))) {
    // Sized only once the lock has succeeded, so on failure the caller's vector is untouched and
    // must not be indexed.
    pixels.assign(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
      // Rows are Pitch bytes apart, which can be more than the width times the pixel size.
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      for (int x = 0; x < kWidth; ++x) {
        uint32_t pixel = 0;
        if (description.Format == D3DFMT_R5G6B5) {
          uint16_t packed;
          std::memcpy(&packed, row + x * 2, 2);
          uint32_t r = (packed >> 11) & 31, g = (packed >> 5) & 63, b = packed & 31;
          // Scales 5 and 6 bits up to 0..255, truncating: a blue of 160 stored as 20 comes back as
          // 20 * 255 / 31 = 164, which closeTo still accepts.
          pixel = ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
        } else {
          std::memcpy(&pixel, row + x * 4, 4);
        }
        pixels[size_t(y) * kWidth + x] = pixel & 0x00FFFFFF;
      }
    }
    backBuffer->UnlockRect();
    read = true;
  }
  // GetBackBuffer added a reference, so it is given back whether or not the lock worked.
  backBuffer->Release();
  return read;
}

// Compares the three colour bytes and leaves out the top one, which is 0xFF in a D3DCOLOR_XRGB
// value but 0 in the pixels read back.
bool closeTo(uint32_t actual, D3DCOLOR expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
    if (a - e > 8 || e - a > 8) return false;  // allows a 16-bit back buffer's rounding
  }
  return true;
}

bool checkFrame(const std::vector<uint32_t>& pixels) {
  const int middle = kHeight / 2;
  struct Probe {
    int x, y;
    D3DCOLOR colour;
  } probes[] = {
      {0, 0, kBackground},  // corner
      {kSquare / 2, middle, kBand},  // first square's left edge
      {kSquare / 2 - 1, middle, kBackground},  // just left of it
      {kSquare / 2 + kSquare - 1, middle, kBand},  // its right edge
      {kSquare / 2 + kSquare, middle, kBackground},  // the gap (right edge exclusive)
      {kWidth - 1, kHeight - 1, kBackground},
  };
  // The loop goes on after a mismatch so that one run reports each wrong probe. The pixels must be
  // a full frame, which runSample ensures by calling this only after a successful read.
  bool good = true;
  for (const Probe& probe : probes) {
    uint32_t actual = pixels[size_t(probe.y) * kWidth + probe.x];
    if (!closeTo(actual, probe.colour)) {
      std::fprintf(stderr, "pixel (%d, %d) is %06x, expected %06x\n", probe.x, probe.y, (unsigned)actual,
                   (unsigned)(probe.colour & 0xFFFFFF));
      good = false;
    }
  }
  return good;
}

#ifdef KW_SAMPLE_WRITES_PNG
bool writePng(const std::string& path, const std::vector<uint32_t>& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_BGRA;  // 0x00RRGGBB words are B, G, R, X bytes in memory
  std::vector<uint32_t> opaque(pixels);
  // The top byte was masked to 0 when reading, which BGRA would take as fully transparent.
  for (uint32_t& pixel : opaque) pixel |= 0xFF000000u;
  bool written = png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, NULL) != 0;
  png_image_free(&image);
  return written;
}
#endif

// Shows frames until the count is reached (0: until WM_QUIT); false when the window closed.
bool runFrames(IDirect3DDevice8* device, int frames) {
  // Counting starts at 1 because runSample has already presented the first frame: a count of 3
  // draws two more here.
  for (int shown = 1; frames == 0 || shown < frames; ++shown) {
    MSG message;
    while (PeekMessage(&message, NULL, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return false;
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
    // The discard swap effect leaves the back buffer undefined after Present, so the picture is
    // drawn anew for each frame.
    clearFrame(device);
    if (device->Present(NULL, NULL, NULL, NULL) == D3DERR_DEVICELOST) Sleep(50);
  }
  return true;
}

int runSample(const Options& options, HWND window) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (d3d == NULL) {
    std::fprintf(stderr, "Direct3DCreate8 failed\n");
    return 1;
  }
  IDirect3DDevice8* device = createDevice(d3d, window);
  // Stays 1 unless the frame is read and passes the check; a PNG that cannot be written sets it
  // back to 1.
  int status = 1;
  if (device != NULL) {
    std::vector<uint32_t> pixels;
    device->BeginScene();
    clearFrame(device);
    device->EndScene();
    // Must come before Present, after which a discarded back buffer no longer has dependable
    // contents.
    bool read = readBackBuffer(device, pixels);
    device->Present(NULL, NULL, NULL, NULL);
    if (!read) {
      std::fprintf(stderr, "the back buffer could not be read\n");
    } else if (checkFrame(pixels)) {
      status = 0;
#ifdef KW_SAMPLE_WRITES_PNG
      if (!writePng(options.out, pixels)) {
        std::fprintf(stderr, "cannot write %s\n", options.out.c_str());
        status = 1;
      }
#endif
    }
    // The result is ignored because closing the window early does not make the checked frame
    // wrong.
    if (options.frames != 1) runFrames(device, options.frames);
    device->Release();
  }
  d3d->Release();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  HINSTANCE instance = GetModuleHandle(NULL);
  HWND window = createMainWindow(instance);
  if (window == NULL) {
    std::fprintf(stderr, "cannot create the window\n");
    return 1;
  }
  int status = runSample(options, window);
  // The window is already gone if the user closed it. Otherwise it has to go first, as a class
  // cannot be unregistered while a window of it exists.
  if (IsWindow(window)) DestroyWindow(window);
  UnregisterClass("D3D8ClearSample", instance);
  std::printf("d3d8_clear: %s\n", status == 0 ? "frame correct" : "frame wrong");
  return status;
}
