#include "common/replace_file.h"

namespace qo {

std::string replacementFilePath(const std::string& path) { return path + ".new"; }

}  // namespace qo
