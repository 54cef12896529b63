// DrawCalls: the SDL calls with which a frame is drawn (copies, fills, clips, colour and alpha
// mods) go through here, so that a frame can first be walked without drawing: a "dry" pass only
// digests the calls it would make. A frame whose calls digest the same as the last drawn
// frame's would put the same pixels on the screen, so it need be neither drawn nor presented.
// Textures are digested by address; freeing one (whose address a new texture may take) is
// counted, and a frame drawn after one is always drawn anew.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

namespace draw_calls {

// Starts a pass: a dry one digests the calls and makes none; a real one digests and makes them.
// Outside a pass the calls are made (and digested to no purpose).
void Begin(bool dry);
uint64_t Digest();
// Textures freed so far (see above).
uint64_t TexturesFreed();
void DestroyTexture(SDL_Texture* t);

int RenderClear(SDL_Renderer* r);
int RenderCopy(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_Rect* dst);
int RenderCopyF(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect* dst);
int RenderCopyExF(SDL_Renderer* r, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect* dst,
                  double angle, const SDL_FPoint* centre, SDL_RendererFlip flip);
int RenderFillRect(SDL_Renderer* r, const SDL_Rect* rect);
int RenderFillRectF(SDL_Renderer* r, const SDL_FRect* rect);
int RenderFillRects(SDL_Renderer* r, const SDL_Rect* rects, int count);
int RenderFillRectsF(SDL_Renderer* r, const SDL_FRect* rects, int count);
int RenderGeometry(SDL_Renderer* r, SDL_Texture* t, const SDL_Vertex* vertices, int count,
                   const int* indices, int indexCount);
int RenderSetClipRect(SDL_Renderer* r, const SDL_Rect* rect);
int SetRenderDrawBlendMode(SDL_Renderer* r, SDL_BlendMode mode);
int SetRenderDrawColor(SDL_Renderer* r, Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha);
int SetTextureAlphaMod(SDL_Texture* t, Uint8 alpha);
int SetTextureBlendMode(SDL_Texture* t, SDL_BlendMode mode);
int SetTextureColorMod(SDL_Texture* t, Uint8 red, Uint8 green, Uint8 blue);

}  // namespace draw_calls
