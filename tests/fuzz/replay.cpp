// The replay reader: any bytes are refused or read, and what is read writes back to a text
// that reads the same. Most inputs get a correct checksum line in place of their last line,
// so that the fuzzer reaches the records behind it instead of stopping at the checksum.
#include "engine/replay.h"

#include <cstdio>

#include "engine/state_digest.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string Resealed(std::string_view text) {
  const size_t last = text.rfind("\nchecksum ");
  std::string body(text.substr(0, last == std::string_view::npos ? text.size() : last + 1));
  if (body.empty() || body.back() != '\n') body += '\n';
  char sum[40];
  std::snprintf(sum, sizeof sum, "checksum %016llx\n",
                static_cast<unsigned long long>(StateDigest::Fnv1a(body)));
  return body + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An odd first byte keeps the input as it is (the checksum check itself gets fuzzed too).
  const std::string_view input = fuzz::Text(data, size);
  const std::string text = size > 0 && (data[0] & 1) ? std::string(input) : Resealed(input);
  Replay r;
  std::string error;
  if (!Replay::Parse(text, r, error)) {
    if (error.empty()) fuzz::Fail("refused without a reason");
    return 0;
  }
  const std::string written = r.Serialize();
  Replay again;
  if (!Replay::Parse(written, again, error)) fuzz::Fail("a written replay does not read back");
  if (again.Serialize() != written) fuzz::Fail("a written replay reads back differently");
  if (!(again == r)) fuzz::Fail("a written replay reads back as another replay");
  return 0;
}
