#include "core/Version.h"

namespace pellam {
const char* TranslatorVersion() { return kTranslatorVersion; }
}  // namespace pellam
