/*
 * Rethrows a stored exception to read its text, trying ApiException before std::exception, because
 * the base handler would catch both.
 */
#include "core/network/failure_text.h"

namespace zelvo {

QString describeFailure(std::exception_ptr error, const QString& fallback) {
  if (!error) return fallback;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return fallback;
}

}  // namespace zelvo
