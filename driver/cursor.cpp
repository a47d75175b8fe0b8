// The mouse cursor: three built-in pictures painted into images at start-up,
// or an image the engine gives, loaded into the cursor texture and drawn as
// a textured sprite at the end of every frame.
#include "kwD3D8Context.h"
#include "kwD3D8Image.h"
#include "kwD3D8Texture.h"
#include "kwEngineCodes.h"
#include "kwMaterial.h"

namespace {

constexpr int32_t kCursorNone = 0;
constexpr int32_t kCursorArrow = 1;
constexpr int32_t kCursorCross = 2;
constexpr int32_t kCursorHand = 3;
constexpr int32_t kCursorImage = 4;

constexpr int kPictureEdge = 16;
// The 16 x 16 picture is shown this many pixels large.
constexpr float kSpriteEdge = 28.0f;
// The texture box that maps the picture onto the sprite.
constexpr float kSpriteTextureEdge = 1.0625f;

const kwCColour kCursorKey(255, 0, 255, 255);
const kwCColour kBlackKey(0, 0, 0, 255);

// Pictures of the built-in cursors: "#" opaque black, "+" opaque white,
// "-" the magenta colour key. Each row is its own zero-terminated string.
const char kArrowPicture[kPictureEdge][kPictureEdge + 1] = {
    "##--------------", "#+#-------------", "#++#------------", "#+++#-----------",
    "#++++#----------", "#+++++#---------", "#++++++#--------", "#++++####-------",
    "#+##+#----------", "##-#++#---------", "#---#+#---------", "----#++#--------",
    "-----#+#--------", "-----#++#-------", "------###-------", "----------------"};
const char kCrossPicture[kPictureEdge][kPictureEdge + 1] = {
    "------###-------", "------#+#-------", "------#+#-------", "------#+#-------",
    "------#+#-------", "------#+#-------", "------#+#-------", "#######+#######-",
    "#+++++++++++++#-", "#######+#######-", "------#+#-------", "------#+#-------",
    "------#+#-------", "------#+#-------", "------#+#-------", "------###-------"};
const char kHandPicture[kPictureEdge][kPictureEdge + 1] = {
    "----------------", "-----##---------", "--###++###------", "-#++#++#++#-----",
    "-#++#++#++#-----", "-#++#++#++#-##--", "-#++#++#++##++#-", "-#++++++++##++#-",
    "-#+++++++++++#--", "-#++++++++++#---", "-#+++++++++#----", "--#++++++++#----",
    "--#++++++++#----", "---#++++++#-----", "----######------", "----------------"};

// Paints a picture into an image, row by row from the top.
void paintCursorImage(const char (*rows)[kPictureEdge + 1], kwCD3D8Image* image) {
  const int32_t height = image->getHeight();
  const int32_t width = image->getWidth();
  for (int32_t y = 0; y < height && y < kPictureEdge; ++y)
    for (int32_t x = 0; x < width && x < kPictureEdge; ++x) {
      switch (rows[y][x]) {
        // clang-format off
        case '#': image->setColour(x, y, kwCColour(0, 0, 0, 255)); break;
        case '+': image->setColour(x, y, opaqueWhite()); break;
        case '-': image->setColour(x, y, kwCColour(255, 0, 255, 255)); break;
        default: break;  // any other character leaves its pixel untouched
      }
      // clang-format on
    }
}

}  // namespace

void kwCD3D8Context::setCursorPosition(float x, float y) {
  cursorX = x;
  cursorY = y;
}

void kwCD3D8Context::setCursor(int32_t kind, kwCImage* image) {
  cursorKind = kind;
  kwCD3D8Image* const previous = cursorImage;
  switch (kind) {
    // clang-format off
    case kCursorNone: cursorImage = nullptr; break;
    case kCursorArrow: cursorImage = arrowCursorImage; break;
    case kCursorCross: cursorImage = crossCursorImage; break;
    case kCursorHand: cursorImage = handCursorImage; break;
    case kCursorImage: cursorImage = static_cast<kwCD3D8Image*>(image); break;
    default: break;
  }
  // clang-format on
  // The picture is loaded only when it changes, so a cursor chosen again
  // costs nothing.
  if (cursorImage == previous) return;
  loadCursorPicture();
}

void kwCD3D8Context::loadCursorPicture() {
  if (!cursorImage || !cursorTexture) return;
  cursorImage->setColourKey(true, kBlackKey);
  cursorImage->setPixelFormat(kwPixelFormatA4R4G4B4, nullptr);
  cursorTexture->load(cursorImage, false);
}

int32_t kwCD3D8Context::shownBuiltInCursor() const {
  if (!cursorImage) return kCursorNone;
  if (cursorImage == arrowCursorImage) return kCursorArrow;
  if (cursorImage == crossCursorImage) return kCursorCross;
  if (cursorImage == handCursorImage) return kCursorHand;
  return kCursorNone;
}

void kwCD3D8Context::showBuiltInCursorAgain(int32_t shown, bool pictureKept) {
  kwCD3D8Image* image = nullptr;
  switch (shown) {
    // clang-format off
    case kCursorArrow: image = arrowCursorImage; break;
    case kCursorCross: image = crossCursorImage; break;
    case kCursorHand: image = handCursorImage; break;
    default: break;
  }
  // clang-format on
  if (pictureKept) {
    // The cursor texture still holds the picture: only the image it came
    // from was made again.
    cursorImage = image;
    return;
  }
  // A new cursor texture holds the arrow.
  if (image == cursorImage) return;
  cursorImage = image;
  loadCursorPicture();
}

void kwCD3D8Context::getCursor(int32_t* kind, kwCImage** image) {
  if (kind) *kind = cursorKind;
  if (image) *image = cursorImage;
}

void kwCD3D8Context::setCursorColour(const kwCColour& colour) { cursorColour = colour; }

void kwCD3D8Context::createCursorImages() {
  struct BuiltIn {
    const char* name;
    const char (*picture)[kPictureEdge + 1];
    int32_t originX, originY;
    kwCD3D8Image** field;
  };
  const BuiltIn builtIns[3] = {{"_ARROWCURSOR", kArrowPicture, 0, 0, &arrowCursorImage},
                               {"_CROSSCURSOR", kCrossPicture, 8, 8, &crossCursorImage},
                               {"_HANDCURSOR", kHandPicture, 8, 8, &handCursorImage}};
  for (const BuiltIn& builtIn : builtIns) {
    // The image made here, not whatever image of that name findImage would
    // find first: an engine image of the same name is left alone.
    auto* image = static_cast<kwCD3D8Image*>(createImage(kwCName(builtIn.name)));
    *builtIn.field = image;
    if (!image) continue;
    image->setSize(kPictureEdge, kPictureEdge);
    image->setOrigin(builtIn.originX, builtIn.originY);
    image->setColourKey(true, kCursorKey);
    paintCursorImage(builtIn.picture, image);
  }
}

void kwCD3D8Context::drawCursor() {
  setDrawMode(kDrawModeTextured2d);
  if (!cursorImage || !cursorTexture || !activeDevice()) return;

  kwCMaterial material(true);
  setUpSpriteMaterial(material);
  material.select();
  setColour(cursorColour);
  setDepthMode(kDepthModeAlways);
  setFiltering(kFilteringLinear);
  cursorTexture->select();

  // Placed by its top-left corner: the images' origins do not move it.
  const float x = scaleX * cursorX;
  const float y = scaleY * cursorY;
  ImageQuad quad;
  quad.screen = kwCBox2d(x, y, x + kSpriteEdge, y + kSpriteEdge);
  quad.texture = kwCBox2d(0.0f, 0.0f, kSpriteTextureEdge, kSpriteTextureEdge);
  quad.rotation = 0.0f;
  quad.scaled = 0;
  drawImageQuad(quad);
}
