#include "engine/ui_image.h"

#include <algorithm>

namespace {
// Never destroyed: images of the prototypes and of other statics die after it at exit.
std::vector<UiImage*>& EnabledImages() {
  static auto* images = [] {
    auto* v = new std::vector<UiImage*>();
    v->reserve(256);
    return v;
  }();
  return *images;
}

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
