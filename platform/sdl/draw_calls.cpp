/*
 * Folds the drawing calls of a pass into one running digest and, unless the pass is dry, hands
 * them on to SDL. The drawing wrappers mix in a tag of their own, then their arguments, so the
 * order of calls counts as well as their values. A frame is walked dry first, then walked again
 * for real if it must be redrawn. Mode, digest and free count are process-wide, so passes must not
 * overlap.
 */
#include "platform/sdl/draw_calls.h"

#include <cstring>

namespace draw_calls {
namespace {

bool gDry = false;
uint64_t gDigest = 0;
uint64_t gFreed = 0;

void Mix(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    gDigest ^= p[i];
    gDigest *= 0x100000001b3ull;
  }
}

// The call's tag and arguments; a null pointer argument digests apart from any rect.
template <class... Args>
void Note(int call, const Args&... args) {
  // Raw bytes go in, so a handle counts by its address, and an argument type with padding would
  // add stray bytes.
  Mix(&call, sizeof call);
  (Mix(&args, sizeof args), ...);
}

template <class T>
void NoteRect(const T* rect) {
  // Without this flag, a copy given only a source rect and one given only an equal destination
  // rect would mix the same bytes.
  const bool given = rect != nullptr;
  Mix(&given, sizeof given);
  if (rect) Mix(rect, sizeof *rect);
}

}  // namespace

// Every pass starts from the same seed, so digests can be compared. The mode holds until the next
// call.
void Begin(bool dry) {
  gDry = dry;
  gDigest = 0xcbf29ce484222325ull;
}

uint64_t Digest() { return gDigest; }
uint64_t TexturesFreed() { return gFreed; }

// Frees and counts in a dry pass too; Begin leaves the count alone so that frames can be compared
// by it.
void DestroyTexture(SDL_Texture* t) {
  ++gFreed;
  SDL_DestroyTexture(t);
}

int RenderClear(SDL_Renderer* r) {
  Note(1, r);
  // A dry call returns 0, SDL's success code, so callers that check results take the same path in
  // both passes.
  return gDry ? 0 : SDL_RenderClear(r);
}

int RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst) {
  Note(2, r, t);
  NoteRect(src);
  NoteRect(dst);
  return gDry ? 0 : SDL_RenderCopy(r, t, src, dst);
}

int RenderCopyF(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect* dst) {
  Note(3, r, t);
  NoteRect(src);
  NoteRect(dst);
  return gDry ? 0 : SDL_RenderCopyF(r, t, src, dst);
}

int RenderCopyExF(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect* dst,
                  double angle, const SDL_FPoint* centre, SDL_RendererFlip flip) {
  Note(4, r, t, angle, flip);
  NoteRect(src);
  NoteRect(dst);
  NoteRect(centre);
  return gDry ? 0 : SDL_RenderCopyExF(r, t, src, dst, angle, centre, flip);
}

int RenderFillRect(SDL_Renderer* r, const SDL_Rect* rect) {
  Note(5, r);
  NoteRect(rect);
  return gDry ? 0 : SDL_RenderFillRect(r, rect);
}

int RenderFillRectF(SDL_Renderer* r, const SDL_FRect* rect) {
  Note(6, r);
  NoteRect(rect);
  return gDry ? 0 : SDL_RenderFillRectF(r, rect);
}

int RenderFillRects(SDL_Renderer* r, const SDL_Rect* rects, int count) {
  Note(7, r, count);
  // The contents are mixed, not the address. The count check keeps a negative count from becoming
  // a huge size_t.
  if (rects && count > 0) Mix(rects, sizeof *rects * static_cast<size_t>(count));
  return gDry ? 0 : SDL_RenderFillRects(r, rects, count);
}

int RenderFillRectsF(SDL_Renderer* r, const SDL_FRect* rects, int count) {
  Note(8, r, count);
  if (rects && count > 0) Mix(rects, sizeof *rects * static_cast<size_t>(count));
  return gDry ? 0 : SDL_RenderFillRectsF(r, rects, count);
}

int RenderGeometry(SDL_Renderer* r, SDL_Texture* t, const SDL_Vertex* vertices, int count,
                   const int* indices, int indexCount) {
  Note(9, r, t, count, indexCount);
  if (vertices && count > 0) Mix(vertices, sizeof *vertices * static_cast<size_t>(count));
  if (indices && indexCount > 0) Mix(indices, sizeof *indices * static_cast<size_t>(indexCount));
  return gDry ? 0 : SDL_RenderGeometry(r, t, vertices, count, indices, indexCount);
}

int RenderSetClipRect(SDL_Renderer* r, const SDL_Rect* rect) {
  Note(10, r);
  NoteRect(rect);
  return gDry ? 0 : SDL_RenderSetClipRect(r, rect);
}

// State changes are digested too: a new mode or colour alters later fills whose own arguments stay
// the same.
int SetRenderDrawBlendMode(SDL_Renderer* r, SDL_BlendMode mode) {
  Note(11, r, mode);
  return gDry ? 0 : SDL_SetRenderDrawBlendMode(r, mode);
}

int SetRenderDrawColor(SDL_Renderer* r, Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha) {
  Note(12, r, red, green, blue, alpha);
  return gDry ? 0 : SDL_SetRenderDrawColor(r, red, green, blue, alpha);
}

int SetTextureAlphaMod(SDL_Texture* t, Uint8 alpha) {
  Note(13, t, alpha);
  return gDry ? 0 : SDL_SetTextureAlphaMod(t, alpha);
}

int SetTextureBlendMode(SDL_Texture* t, SDL_BlendMode mode) {
  Note(14, t, mode);
  return gDry ? 0 : SDL_SetTextureBlendMode(t, mode);
}

int SetTextureColorMod(SDL_Texture* t, Uint8 red, Uint8 green, Uint8 blue) {
  Note(15, t, red, green, blue);
  return gDry ? 0 : SDL_SetTextureColorMod(t, red, green, blue);
}

}  // namespace draw_calls
