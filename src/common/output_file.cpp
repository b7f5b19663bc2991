/*
 * Keeps one owner for each open file: a moved-from object is left at kClosed, which close() passes
 * over.
 */
#include "common/output_file.h"

#include <utility>

namespace qo {

OutputFile::OutputFile(OutputFile&& other) noexcept : native_(std::exchange(other.native_, kClosed)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // A self-move would otherwise close the file it should keep.
    if (this != &other) {
        (void)close();
        native_ = std::exchange(other.native_, kClosed);
    }
    return *this;
}

OutputFile::~OutputFile() { (void)close(); }

}  // namespace qo
