#include "engine/ui_image.h"

#include <algorithm>

#include "engine/world.h"
namespace {
struct ImageList {
  ImageList() { images.reserve(256); }
  std::vector<UiImage*> images;
};
std::vector<UiImage*>& EnabledImages() { return World::Current().Get<ImageList>().images; }

void Forget(UiImage* image) {
  auto& v = EnabledImages();
  if (auto it = std::find(v.begin(), v.end(), image); it != v.end()) {
    *it = v.back();
    v.pop_back();
  }
}
}  // namespace

// Also on destruction: an image freed without being switched off must not stay listed.
UiImage::~UiImage() { Forget(this); }

void UiImage::OnEnable() { EnabledImages().push_back(this); }

void UiImage::OnDisable() { Forget(this); }

const std::vector<UiImage*>& UiImage::Enabled() { return EnabledImages(); }
