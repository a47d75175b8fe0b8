// Drawing: vertex formats, streams and indices, and the draw calls, validated against the bound
// buffers before the renderer sees them, so that nothing is ever read outside a buffer.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "device.h"
#include "formats.h"

namespace d3d8impl {

namespace {

// Samples 0 .. count - 1 of a pixel that a MULTISAMPLEMASK lets a draw write.
UINT maskedSampleCount(DWORD mask, UINT count) {
  UINT written = 0;
  // The bound of 32 keeps the shift inside the 32-bit mask. Mask bits at or above `count` are
  // ignored: a mask of 0x5 with two samples counts bit 0 alone and gives 1.
  for (UINT sample = 0; sample < count && sample < 32; ++sample)
    if (mask & (1u << sample)) ++written;
  return written;
}

// Vertices (or indices) a primitive count needs; 0 for an unknown primitive type (the number a
// caller passed, see enumBits).
uint64_t elementCount(DWORD type, UINT primitives) {
  // Widened before the arithmetic, so that a huge primitive count cannot wrap into a small one. In
  // 32 bits, 0x55555556 list triangles would need just 2 vertices and would pass the range checks
  // of the draw calls.
  uint64_t n = primitives;
  switch (type) {
    // clang-format off
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    // Each line after the first shares a vertex with the one before it. Zero primitives still give
    // 1 here (and 2 for a strip or fan of triangles), so the draw calls test the primitive count
    // on its own.
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return n + 2;
    default: return 0;
  }
  // clang-format on
}

// A missing surface becomes an empty view, so a device with no depth surface bound needs no
// special case in pipelineState().
swr::Surface surfaceView(SurfaceImpl* surface) { return surface ? storeView(surface->pixels()) : swr::Surface{}; }

// The smallest and largest of `count` (at least one) indices.
template <typename Index>
void indexBounds(const Index* indices, uint64_t count, uint32_t& low, uint32_t& high) {
  // The first index is read before the loop tests `count`, hence the need for at least one. The
  // draw calls refuse empty draws before they come here.
  Index lo = indices[0], hi = indices[0];
  for (uint64_t i = 1; i < count; ++i) {
    lo = std::min(lo, indices[i]);
    hi = std::max(hi, indices[i]);
  }
  low = lo;
  high = hi;
}

#if defined(__SSE2__)
// 16-bit indices eight at a time (every draw call of a mesh scans all of its indices). SSE2 has
// signed 16-bit minimum and maximum only: the indices are compared with their top bit flipped.
template <>
void indexBounds<uint16_t>(const uint16_t* indices, uint64_t count, uint32_t& low, uint32_t& high) {
  // Flipping the top bit maps unsigned order onto signed order: 0x0000 becomes -32768 and 0xFFFF
  // becomes 32767. A second flip gives the original value back.
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  // These start values are the neutral ones in flipped form. With fewer than eight indices the
  // vector loop does not run, and they flip back to 0xFFFF and 0, which any index then replaces.
  __m128i lo = _mm_set1_epi16(0x7FFF), hi = _mm_set1_epi16(static_cast<short>(0x8000));
  uint64_t i = 0;
  // The condition admits full groups of eight only, so no load passes the end of the indices: of
  // 20 indices, 16 are taken here and 4 by the last loop. The loads are unaligned because a draw
  // may start at any index.
  for (; i + 8 <= count; i += 8) {
    __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), flip);
    lo = _mm_min_epi16(lo, v);
    hi = _mm_max_epi16(hi, v);
  }
  // _mm_store_si128 needs a destination aligned to 16 bytes, which a plain uint16_t array does not
  // promise.
  alignas(16) uint16_t los[8], his[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(los), _mm_xor_si128(lo, flip));
  _mm_store_si128(reinterpret_cast<__m128i*>(his), _mm_xor_si128(hi, flip));
  uint16_t l = 0xFFFF, h = 0;
  for (int k = 0; k < 8; ++k) {
    l = std::min(l, los[k]);
    h = std::max(h, his[k]);
  }
  for (; i < count; ++i) {
    l = std::min(l, indices[i]);
    h = std::max(h, indices[i]);
  }
  low = l;
  high = h;
}
#endif

// The smallest and the largest index of a draw: the vertices it reads are those between them,
// whatever range the caller claims.
struct IndexSpan {
  uint32_t low = 0, high = 0;
  // Both ends are inclusive: indices from 4 to 9 span 6 vertices. The count is meaningful once
  // indexSpan() has filled both fields.
  UINT vertexCount() const { return high - low + 1; }
};

// `first` counts indices, not bytes, because the pointer is cast before it is added. The caller
// must have checked that `first + count` indices exist, since every one of them is read here.
IndexSpan indexSpan(const uint8_t* data, UINT indexSize, uint64_t first, uint64_t count) {
  IndexSpan span;
  if (indexSize == 4)
    indexBounds(reinterpret_cast<const uint32_t*>(data) + first, count, span.low, span.high);
  else
    indexBounds(reinterpret_cast<const uint16_t*>(data) + first, count, span.low, span.high);
  return span;
}

// Every index lies in [minIndex, minIndex + vertexRange) and, with the base added, inside the
// stream: that is, the smallest and the largest do.
bool spanInRange(const IndexSpan& span, UINT minIndex, UINT vertexRange, uint64_t base, uint64_t streamVertices) {
  // The sums are made in 64 bits so that a large base or range cannot wrap past the test. With
  // minIndex 10 and a range of 5, indices 10 to 14 pass; if 14 occurs and the base is 100, the
  // stream needs at least 115 vertices.
  return span.low >= minIndex && span.high < uint64_t{minIndex} + vertexRange &&
         uint64_t{span.high} + base < streamVertices;
}

}  // namespace

// Adds up the bytes of the components a format code names: a D3DFVF_XYZ position, a diffuse colour
// and one two-float texture coordinate make 12 + 4 + 8 = 24. A code with reserved bits, too many
// texture sets or no components gives 0, which callers treat as an unusable format.
UINT fvfVertexSize(DWORD fvf) {
  if (fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2)) return 0;
  UINT size = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    // clang-format off
    case 0: break;
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    // The blended position codes lie 2 apart from D3DFVF_XYZB1 on, so the division yields the
    // number of extra 4-byte values after the three coordinates. D3DFVF_XYZB3 gives (10 - 6) / 2 +
    // 1 = 3, so 24 bytes.
    default: size = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1); break;
  }
  // clang-format on
  if (fvf & D3DFVF_NORMAL) size += 12;
  if (fvf & D3DFVF_PSIZE) size += 4;
  if (fvf & D3DFVF_DIFFUSE) size += 4;
  if (fvf & D3DFVF_SPECULAR) size += 4;
  UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The count field is four bits wide and can say up to 15, but the format bits hold two per set
  // from bit 16 up, enough for eight. A ninth set would shift by 32, beyond the width of the code.
  if (sets > 8) return 0;
  for (UINT i = 0; i < sets; ++i) {
    static const UINT kCoordinateBytes[4] = {8, 12, 16, 4};  // TEXTUREFORMAT2, 3, 4, 1
    size += kCoordinateBytes[(fvf >> (16 + 2 * i)) & 3];
  }
  return size;
}

// Moves the change counts that pipelineState() compares with those of its last copy. `parts` is a
// bit mask, so one call can move both.
void DeviceImpl::statesChanged(unsigned parts) {
  if (parts & swr::kPixelDecode) ++pixelStateSerial_;
  if (parts & swr::kVertexDecode) ++vertexStateSerial_;
}

// The device state as the renderer reads it, kept between draws: the states are copied again
// when a change count moved (render states are written through as they are set), the bindings
// and targets at every draw.
const swr::PipelineState& DeviceImpl::pipelineState() {
  // The viewport and the vertex format change in several places (SetViewport, SetRenderTarget,
  // Reset, SetVertexShader): counted here, where they are read.
  if (std::memcmp(&viewport_, &countedViewport_, sizeof viewport_) != 0 || vertexShader_ != countedVertexShader_) {
    // This has to come before the counts are compared below, so that the draw now being made
    // already sees the states copied again.
    statesChanged(swr::kPixelDecode | swr::kVertexDecode);
    countedViewport_ = viewport_;
    countedVertexShader_ = vertexShader_;
  }
  swr::PipelineState& state = pipeline_;
  // One copy covers both groups of states, so either count moving triggers it, and both are
  // recorded afterwards.
  if (state.pixelStateSerial != pixelStateSerial_ || state.vertexStateSerial != vertexStateSerial_) {
    copyCountedStates(state);
    state.pixelStateSerial = pixelStateSerial_;
    state.vertexStateSerial = vertexStateSerial_;
  }
  for (DWORD stage = 0; stage < kTextureStages; ++stage)
    state.textures[stage] = textures_[stage] ? textures_[stage]->viewForDrawing() : nullptr;
  state.viewport = viewport_;
  // Present swaps the pixel memory of several back buffers without moving a change count, so a
  // view kept from an earlier draw could point at the wrong image. That is why the target views
  // are taken anew each time.
  state.colorTarget = surfaceView(renderTarget_);
  state.depthStencil = surfaceView(depthStencil_);
  state.fvf = vertexShader_;
  return state;
}

void DeviceImpl::copyCountedStates(swr::PipelineState& state) const {
  std::copy(renderStates_.begin(), renderStates_.end(), state.renderState);
  for (DWORD stage = 0; stage < kTextureStages; ++stage) {
    std::copy(stageStates_[stage].begin(), stageStates_[stage].end(), state.stageState[stage]);
    state.textureTransform[stage] = transforms_[D3DTS_TEXTURE0 + stage];
  }
  // Transforms are indexed by their Direct3D 8 state number, where the first world matrix,
  // D3DTS_WORLDMATRIX(0), is 256.
  state.world = transforms_[256];
  state.view = transforms_[D3DTS_VIEW];
  state.projection = transforms_[D3DTS_PROJECTION];
  state.material = material_;
  // The state object outlives the draw, so the count restarts here, or lights would pile up from
  // copy to copy.
  state.lightCount = 0;
  for (const auto& entry : lights_) {
    // Enabled lights are packed into consecutive slots, whatever their own numbers are. Once
    // kMaxActiveLights slots are filled, further enabled lights are left out.
    if (!entry.second.enabled || state.lightCount >= swr::kMaxActiveLights) continue;
    state.lights[state.lightCount++].light = entry.second.light;
  }
  for (int i = 0; i < swr::kMaxClipPlanes; ++i)
    for (int j = 0; j < 4; ++j) state.clipPlane[i][j] = clipPlanes_[i][j];
}

// Reports misuse without refusing the draw: there is no result, and the caller goes on to its own
// checks. The draws from application memory test just the scene themselves, since they do not read
// stream 0.
void DeviceImpl::noteDrawContext(const char* method) {
  if (!inScene_) violation(std::string(method) + " outside BeginScene/EndScene");
  if (streams_[0].buffer && streams_[0].buffer->store().locked())
    violation(std::string(method) + " while the vertex buffer of stream 0 is locked");
}

HRESULT DeviceImpl::submitDraw(const char* method, const swr::VertexSource& vertices, const swr::IndexSource& indices,
                               const swr::DrawCall& call) {
  (void)method;
  // The multisample enumeration names its types by their sample count, D3DMULTISAMPLE_2_SAMPLES
  // being 2, so the value serves as the count. Below 2 there are no separate samples and the mask
  // has no effect.
  UINT samples = renderTarget_ ? static_cast<UINT>(renderTarget_->spec().multiSample) : 0;
  if (samples < 2) return renderer_->draw(pipelineState(), vertices, indices, call);
  UINT written = maskedSampleCount(renderStates_[D3DRS_MULTISAMPLEMASK], samples);
  if (written == samples) return renderer_->draw(pipelineState(), vertices, indices, call);
  if (written == 0) return D3D_OK;  // the mask lets the draw write no sample
  return drawPartOfTheSamples(vertices, indices, call, written, samples);
}

// A multisampled target keeps one colour per pixel, its samples resolved. A draw that
// MULTISAMPLEMASK lets write only some of the samples leaves each pixel the average of its new
// colour in those samples and its old one in the others. Depth keeps one value per pixel too,
// written as by a draw to all samples.
HRESULT DeviceImpl::drawPartOfTheSamples(const swr::VertexSource& vertices, const swr::IndexSource& indices,
                                         const swr::DrawCall& call, UINT written, UINT samples) {
  // Queued drawing may still be writing the target. The copy below must hold the finished picture
  // before this draw, as it supplies the old colour in the average.
  finishRendering();
  // A copy by value, not a reference: the draw overwrites the target's own memory.
  PixelStore before = renderTarget_->pixels();
  HRESULT result = renderer_->draw(pipelineState(), vertices, indices, call);
  // The new colours must all have arrived before they are mixed, or a late write would replace a
  // mixed pixel with an unmixed one.
  finishRendering();
  PixelStore& after = renderTarget_->pixels();
  // The whole target is mixed, not just the area drawn: a pixel the draw left alone has the same
  // colour in both copies, so its average is that colour. With one of two samples written, a
  // changed pixel becomes half new and half old.
  for (UINT y = 0; y < after.rows; ++y)
    mixSamples(after.format, before.row(y), after.row(y), after.width, written, samples);
  return result;
}

// ---- Draw calls -----------------------------------------------------------------------------
HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE givenType, UINT startVertex, UINT primitiveCount) {
  const CallGuard guard(callLock_);
  const DWORD type = enumBits(givenType);
  std::initializer_list<uint64_t> args = {static_cast<uint64_t>(type), startVertex, primitiveCount};
  // A result other than S_OK ends the call at once, before any check, state change or logCall of
  // this method. The other methods that ask injectedFailure() follow the same pattern.
  HRESULT result = injectedFailure("DrawPrimitive", args);
  if (result != S_OK) return result;
  noteDrawContext("DrawPrimitive");
  const StreamBinding& stream = streams_[0];
  UINT vertexSize = fvfVertexSize(vertexShader_);
  uint64_t vertices = elementCount(type, primitiveCount);
  // The order of the tests matters: the buffer is known to exist before its store is read, and the
  // stride is known to be at least a nonzero vertex size before it divides. A buffer of 1000 bytes
  // with stride 24 holds 41 whole vertices, so a list triangle starting at vertex 40 is refused.
  std::string problem;
  if (!stream.buffer)
    problem = "no vertex buffer on stream 0";
  else if (vertexSize == 0 || stream.stride < vertexSize)
    problem = "stride smaller than the vertex format";
  else if (primitiveCount == 0 || vertices == 0)
    problem = "no primitives";
  else if (uint64_t{startVertex} + vertices > stream.buffer->store().length() / stream.stride)
    problem = "vertices beyond the vertex buffer";
  // Validation comes before the test for a lost device, so a bad call fails the same way in either
  // state.
  if (!problem.empty()) {
    violation("DrawPrimitive refused: " + problem);
    result = D3DERR_INVALIDCALL;
  } else if (cooperation_ != Cooperation::Ok) {
    result = D3D_OK;  // a lost device accepts and ignores drawing
  } else {
    // The source describes the whole buffer; the start vertex travels in the draw call instead of
    // being added to the pointer.
    swr::VertexSource source{stream.buffer->store().data(), stream.buffer->store().length(), stream.stride};
    swr::DrawCall call{static_cast<D3DPRIMITIVETYPE>(type), primitiveCount, false, startVertex, 0, 0, 0, 0};
    result = submitDraw("DrawPrimitive", source, swr::IndexSource{}, call);
  }
  logCall("DrawPrimitive", args, result);
  return result;
}

HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE givenType, UINT minIndex, UINT vertexCount, UINT startIndex,
                                         UINT primitiveCount) {
  const CallGuard guard(callLock_);
  const DWORD type = enumBits(givenType);
  std::initializer_list<uint64_t> args = {static_cast<uint64_t>(type), minIndex, vertexCount, startIndex,
                                          primitiveCount};
  HRESULT result = injectedFailure("DrawIndexedPrimitive", args);
  if (result != S_OK) return result;
  noteDrawContext("DrawIndexedPrimitive");
  const StreamBinding& stream = streams_[0];
  UINT vertexSize = fvfVertexSize(vertexShader_);
  uint64_t indexCount = elementCount(type, primitiveCount);
  std::string problem;
  // Stays at zero unless the checks reach the index scan. It is used for drawing only when no
  // problem was found, and by then the scan has filled it.
  IndexSpan span;
  if (!stream.buffer) {
    problem = "no vertex buffer on stream 0";
  } else if (!indices_) {
    problem = "no index buffer";
  } else if (vertexSize == 0 || stream.stride < vertexSize) {
    problem = "stride smaller than the vertex format";
  } else if (primitiveCount == 0 || indexCount == 0 || vertexCount == 0) {
    problem = "no primitives";
  } else {
    uint64_t streamVertices = stream.buffer->store().length() / stream.stride;
    UINT indexSize = indices_->indexSize();
    // Must precede the scan, which reads all of these indices. A 16-bit buffer of 600 bytes holds
    // 300 of them, so one list triangle at index 297 just fits and one at 298 does not.
    if (uint64_t{startIndex} + indexCount > indices_->store().length() / indexSize) {
      problem = "indices beyond the index buffer";
    } else if (uint64_t{minIndex} + vertexCount + baseVertexIndex_ > streamVertices) {
      problem = "vertex range beyond the vertex buffer";
    } else {
      // The claimed range fits the stream by now, but the indices themselves may not keep to it,
      // so they are scanned. If the caller claims 1000 vertices and the indices run from 200 to
      // 299, the draw call below is given 200 as the lowest and a count of 100.
      span = indexSpan(indices_->store().data(), indexSize, startIndex, indexCount);
      if (!spanInRange(span, minIndex, vertexCount, baseVertexIndex_, streamVertices))
        problem = "an index outside the vertex range";
    }
  }
  // Reported even when the draw is refused for another reason, and not itself a cause for refusal.
  if (indices_ && indices_->store().locked()) violation("DrawIndexedPrimitive while the index buffer is locked");
  if (!problem.empty()) {
    violation("DrawIndexedPrimitive refused: " + problem);
    result = D3DERR_INVALIDCALL;
  } else if (cooperation_ != Cooperation::Ok) {
    result = D3D_OK;
  } else {
    swr::VertexSource source{stream.buffer->store().data(), stream.buffer->store().length(), stream.stride};
    swr::IndexSource indexSource{indices_->store().data(), indices_->store().length(), indices_->format()};
    // The renderer processes the vertices the indices use, not the whole claimed range.
    swr::DrawCall call{static_cast<D3DPRIMITIVETYPE>(type),
                       primitiveCount,
                       true,
                       0,
                       static_cast<INT>(baseVertexIndex_),
                       span.low,
                       span.vertexCount(),
                       startIndex};
    result = submitDraw("DrawIndexedPrimitive", source, indexSource, call);
  }
  logCall("DrawIndexedPrimitive", args, result);
  return result;
}

// Drawing from application memory leaves stream 0 (and the index source) unbound afterwards.
HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE givenType, UINT primitiveCount, const void* vertices,
                                    UINT stride) {
  const CallGuard guard(callLock_);
  const DWORD type = enumBits(givenType);
  std::initializer_list<uint64_t> args = {static_cast<uint64_t>(type), primitiveCount, ptrArg(vertices), stride};
  HRESULT result = injectedFailure("DrawPrimitiveUP", args);
  if (result != S_OK) return result;
  if (!inScene_) violation("DrawPrimitiveUP outside BeginScene/EndScene");
  uint64_t count = elementCount(type, primitiveCount);
  UINT vertexSize = fvfVertexSize(vertexShader_);
  // The stride is capped as SetStreamSource caps it: the vertex fetch steps by at most that.
  if (!vertices || primitiveCount == 0 || count == 0 || vertexSize == 0 || stride < vertexSize ||
      stride > caps().MaxStreamStride) {
    violation("DrawPrimitiveUP refused");
    result = D3DERR_INVALIDCALL;
  } else {
    // A lost device skips the drawing but still unbinds the stream below, so the bindings end up
    // the same as after a real draw. A refused call leaves them alone.
    if (cooperation_ == Cooperation::Ok) {
      // Application memory comes without a length, so the size is worked out from what the draw
      // reads: 10 list triangles are 30 vertices, and at a stride of 24 that is 720 bytes.
      swr::VertexSource source{static_cast<const uint8_t*>(vertices), static_cast<size_t>(count * stride), stride};
      swr::DrawCall call{static_cast<D3DPRIMITIVETYPE>(type), primitiveCount, false, 0, 0, 0, 0, 0};
      result = submitDraw("DrawPrimitiveUP", source, swr::IndexSource{}, call);
    }
    unbindUserPointerStream();
  }
  logCall("DrawPrimitiveUP", args, result);
  return result;
}

HRESULT DeviceImpl::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE givenType, UINT minIndex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices, D3DFORMAT givenIndexFormat,
                                           const void* vertices, UINT stride) {
  const CallGuard guard(callLock_);
  const DWORD type = enumBits(givenType), indexFormat = enumBits(givenIndexFormat);
  std::initializer_list<uint64_t> args = {
      static_cast<uint64_t>(type),        minIndex,         vertexCount, primitiveCount, ptrArg(indices),
      static_cast<uint64_t>(indexFormat), ptrArg(vertices), stride};
  HRESULT result = injectedFailure("DrawIndexedPrimitiveUP", args);
  if (result != S_OK) return result;
  if (!inScene_) violation("DrawIndexedPrimitiveUP outside BeginScene/EndScene");
  uint64_t indexCount = elementCount(type, primitiveCount);
  UINT vertexSize = fvfVertexSize(vertexShader_);
  // Any format other than D3DFMT_INDEX32 counts as 2 bytes here; the check below rejects unknown
  // formats before the size is used to read.
  UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  // There is no stream length to compare with, so the end of the claimed range stands in for it
  // when the span is checked.
  uint64_t vertexTotal = uint64_t{minIndex} + vertexCount;
  // No index can reach past MaxVertexIndex, so neither may the claimed vertex count; the vertices
  // read are those the indices use (between the smallest and the largest).
  bool valid = indices && vertices && primitiveCount > 0 && indexCount > 0 && vertexCount > 0 &&
               uint64_t{vertexCount} <= uint64_t{caps().MaxVertexIndex} + 1 && vertexSize != 0 &&
               stride >= vertexSize && stride <= caps().MaxStreamStride &&
               (indexFormat == D3DFMT_INDEX16 || indexFormat == D3DFMT_INDEX32);
  IndexSpan span;
  // The indices are read only after the pointer, count and format tests have passed.
  if (valid) {
    span = indexSpan(static_cast<const uint8_t*>(indices), indexSize, 0, indexCount);
    valid = spanInRange(span, minIndex, vertexCount, 0, vertexTotal);
  }
  if (!valid) {
    violation("DrawIndexedPrimitiveUP refused");
    result = D3DERR_INVALIDCALL;
  } else {
    if (cooperation_ == Cooperation::Ok) {
      // Vertices are numbered from the start of the given memory, so the size runs from vertex 0
      // through the highest index used, even if the lowest is above 0. A highest index of 99 at
      // stride 32 gives 3200 bytes.
      swr::VertexSource source{static_cast<const uint8_t*>(vertices),
                               static_cast<size_t>((uint64_t{span.high} + 1) * stride), stride};
      swr::IndexSource indexSource{static_cast<const uint8_t*>(indices), static_cast<size_t>(indexCount * indexSize),
                                   static_cast<D3DFORMAT>(indexFormat)};
      swr::DrawCall call{
          static_cast<D3DPRIMITIVETYPE>(type), primitiveCount, true, 0, 0, span.low, span.vertexCount(), 0};
      result = submitDraw("DrawIndexedPrimitiveUP", source, indexSource, call);
    }
    unbindUserPointerStream();
    // SetIndices takes callLock_ while this call still holds it, so the lock must allow the same
    // thread to enter twice. It also resets the base vertex index to 0 and makes its own logCall
    // ahead of the one below.
    SetIndices(nullptr, 0);
  }
  logCall("DrawIndexedPrimitiveUP", args, result);
  return result;
}

HRESULT DeviceImpl::ProcessVertices(UINT sourceStart, UINT destIndex, UINT vertexCount,
                                    IDirect3DVertexBuffer8* destination, DWORD flags) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {sourceStart, destIndex, vertexCount, ptrArg(destination), flags};
  HRESULT result = injectedFailure("ProcessVertices", args);
  if (result != S_OK) return result;
  VertexBufferImpl* target = ownVertexBuffer(destination);
  const StreamBinding& stream = streams_[0];
  // A device created for mixed processing qualifies only while its D3DRS_SOFTWAREVERTEXPROCESSING
  // state is on.
  bool softwareProcessing =
      (creation_.behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ||
      ((creation_.behaviour & D3DCREATE_MIXED_VERTEXPROCESSING) && renderStates_[D3DRS_SOFTWAREVERTEXPROCESSING]);
  UINT vertexSize = fvfVertexSize(vertexShader_);
  // As in the draws, each test relies on those before it: the destination is known to exist before
  // its format is read. The source range is counted in strides of stream 0, the destination range
  // in vertices of the destination's own format.
  std::string problem;
  if (!softwareProcessing)
    problem = "needs software vertex processing";
  else if (!target || !owns(target))
    problem = "no destination buffer";
  else if ((target->fvf() & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW)
    problem = "destination format is not XYZRHW";
  else if (!stream.buffer || vertexSize == 0 || stream.stride < vertexSize)
    problem = "no usable stream 0";
  else if (vertexCount == 0 || (flags & ~static_cast<DWORD>(D3DPV_DONOTCOPYDATA)))
    problem = "bad count or flags";
  else if (uint64_t{sourceStart} + vertexCount > stream.buffer->store().length() / stream.stride)
    problem = "source range beyond stream 0";
  else if (uint64_t{destIndex} + vertexCount > target->store().length() / fvfVertexSize(target->fvf()))
    problem = "destination range beyond the buffer";
  // Unlike the draws, this call does not look at the cooperative level, so vertices are processed
  // on a lost device too.
  if (!problem.empty()) {
    violation("ProcessVertices refused: " + problem);
    result = D3DERR_INVALIDCALL;
  } else {
    if (target->store().locked()) violation("ProcessVertices into a locked buffer");
    swr::VertexSource source{stream.buffer->store().data(), stream.buffer->store().length(), stream.stride};
    result = renderer_->processVertices(pipelineState(), source, sourceStart, destIndex, vertexCount,
                                        target->store().data(), target->store().length(), target->fvf());
  }
  logCall("ProcessVertices", args, result);
  return result;
}

// ---- Vertex and pixel shaders: fixed function only --------------------------------------------
HRESULT DeviceImpl::CreateVertexShader(const DWORD*, const DWORD*, DWORD* handle, DWORD) {
  const CallGuard guard(callLock_);
  // The caller's handle is cleared so that it does not keep a stale value after the refusal.
  if (handle) *handle = 0;
  return D3DERR_INVALIDCALL;
}

HRESULT DeviceImpl::SetVertexShader(DWORD handle) {
  const CallGuard guard(callLock_);
  HRESULT result = injectedFailure("SetVertexShader", {handle});
  if (result != S_OK) return result;
  // A handle is a flexible vertex format code; programmable shaders are not offered.
  result = fvfVertexSize(handle) != 0 ? D3D_OK : D3DERR_INVALIDCALL;
  // A refused handle leaves the earlier format in force. No change count is moved here, because
  // pipelineState() compares the format itself at the next draw.
  if (result == D3D_OK) vertexShader_ = handle;
  logCall("SetVertexShader", {handle}, result);
  return result;
}

HRESULT DeviceImpl::GetVertexShader(DWORD* handle) {
  const CallGuard guard(callLock_);
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = vertexShader_;
  return D3D_OK;
}

// This call and the other refusals written on one line use no device state, so they do not take
// callLock_.
HRESULT DeviceImpl::DeleteVertexShader(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::SetVertexShaderConstant(DWORD, const void*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::GetVertexShaderConstant(DWORD, void*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::GetVertexShaderDeclaration(DWORD, void*, DWORD*) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::GetVertexShaderFunction(DWORD, void*, DWORD*) { return D3DERR_INVALIDCALL; }

HRESULT DeviceImpl::CreatePixelShader(const DWORD*, DWORD* handle) {
  const CallGuard guard(callLock_);
  if (handle) *handle = 0;
  return D3DERR_INVALIDCALL;
}
// Zero stands for the fixed-function pipeline, the one choice there is. Nothing has to be stored,
// and GetPixelShader answers 0 without looking anything up.
HRESULT DeviceImpl::SetPixelShader(DWORD handle) { return handle == 0 ? D3D_OK : D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::GetPixelShader(DWORD* handle) {
  const CallGuard guard(callLock_);
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = 0;
  return D3D_OK;
}
HRESULT DeviceImpl::DeletePixelShader(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::SetPixelShaderConstant(DWORD, const void*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::GetPixelShaderConstant(DWORD, void*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::GetPixelShaderFunction(DWORD, void*, DWORD*) { return D3DERR_INVALIDCALL; }

HRESULT DeviceImpl::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) { return D3DERR_INVALIDCALL; }
HRESULT DeviceImpl::DeletePatch(UINT) { return D3DERR_INVALIDCALL; }

// ---- Streams and indices --------------------------------------------------------------------
// A draw from application memory leaves stream 0 unbound with a stride of 0, as Direct3D 8
// does; the application's own SetStreamSource(0, NULL, stride) keeps the stride.
void DeviceImpl::unbindUserPointerStream() {
  VertexBufferImpl* old = streams_[0].buffer;
  // The slot is cleared before the old buffer is unbound, because giving up the binding can free a
  // buffer the application has already released.
  streams_[0] = StreamBinding{};
  if (old) old->unbind();
}

HRESULT DeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {stream, ptrArg(buffer), stride};
  HRESULT result = injectedFailure("SetStreamSource", args);
  if (result != S_OK) return result;
  VertexBufferImpl* impl = ownVertexBuffer(buffer);
  // The stream number is tested before it indexes streams_. A null buffer is valid and unbinds the
  // stream, while a buffer that is not this device's own is refused.
  if (stream >= kMaxStreams || stream >= caps().MaxStreams || (buffer && (!impl || !owns(impl))) ||
      stride > caps().MaxStreamStride) {
    result = D3DERR_INVALIDCALL;
  } else {
    // The new buffer is bound before the old one is unbound. When both are the same buffer and the
    // binding is all that keeps it alive, the other order would free it in between.
    if (impl) impl->bind();
    VertexBufferImpl* old = streams_[stream].buffer;
    // Unbinding keeps the stride the stream had; GetStreamSource still answers it.
    streams_[stream] = {impl, impl ? stride : streams_[stream].stride};
    if (old) old->unbind();
  }
  logCall("SetStreamSource", args, result);
  return result;
}

HRESULT DeviceImpl::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  const CallGuard guard(callLock_);
  if (!buffer || !stride || stream >= kMaxStreams) return D3DERR_INVALIDCALL;
  *buffer = streams_[stream].buffer;
  *stride = streams_[stream].stride;
  // The caller receives a reference of its own and has to release it. An empty stream succeeds
  // too, with a null buffer and whatever stride was kept.
  if (*buffer) streams_[stream].buffer->addRef();
  return D3D_OK;
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
  const CallGuard guard(callLock_);
  std::initializer_list<uint64_t> args = {ptrArg(buffer), baseVertexIndex};
  HRESULT result = injectedFailure("SetIndices", args);
  if (result != S_OK) return result;
  IndexBufferImpl* impl = ownIndexBuffer(buffer);
  if (buffer && (!impl || !owns(impl))) {
    result = D3DERR_INVALIDCALL;
  } else {
    // Bound before the old one is let go, for the same reason as in SetStreamSource: setting the
    // current buffer again must not free it.
    if (impl) impl->bind();
    IndexBufferImpl* old = indices_;
    indices_ = impl;
    // Stored without a range check, since the stream it applies to may still change.
    // DrawIndexedPrimitive tests it against the vertex buffer bound at that time.
    baseVertexIndex_ = baseVertexIndex;
    if (old) old->unbind();
  }
  logCall("SetIndices", args, result);
  return result;
}

HRESULT DeviceImpl::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) {
  const CallGuard guard(callLock_);
  if (!buffer || !baseVertexIndex) return D3DERR_INVALIDCALL;
  *buffer = indices_;
  *baseVertexIndex = baseVertexIndex_;
  // As with GetStreamSource, the returned pointer carries a reference that the caller must
  // release; with no index buffer bound, the answer is null and still a success.
  if (indices_) indices_->addRef();
  return D3D_OK;
}

}  // namespace d3d8impl
