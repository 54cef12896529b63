#include "content/content.h"

void BuildAds(Scene& /*scene*/, DemoRefs& /*refs*/) {}
