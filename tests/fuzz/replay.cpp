// The replay reader: any bytes are refused or read, and what is read writes back to a text
// that reads the same.
#include "engine/replay.h"

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Replay r;
  std::string error;
  if (!Replay::Parse(fuzz::Text(data, size), r, error)) {
    if (error.empty()) fuzz::Fail("refused without a reason");
    return 0;
  }
  const std::string text = r.Serialize();
  Replay again;
  if (!Replay::Parse(text, again, error)) fuzz::Fail("a written replay does not read back");
  if (again.Serialize() != text) fuzz::Fail("a written replay reads back differently");
  return 0;
}
