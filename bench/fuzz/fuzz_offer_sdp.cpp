// Arbitrary text as a remote description through what answering reads of it.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "webrtc/sdp_offer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto inspection = zelvo::webrtc::inspectSdp(text);
  for (const auto& m : inspection.media) (void)m.usablePayload();
  return 0;
}
