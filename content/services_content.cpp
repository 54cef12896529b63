#include "content/content.h"

void BuildServices(Scene& /*scene*/, DemoRefs& /*refs*/) {}
