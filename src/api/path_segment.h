// Outside text as one segment of a request path.
#pragma once

#include <string>
#include <string_view>

namespace qo::api {

// Percent-encodes every byte but the unreserved characters (letters, digits,
// "-", ".", "_", "~"), so that "/", "?", "#", "%" or spaces cannot change
// which resource a path names; "." and ".." have their dots encoded too, so
// that they cannot walk up. An ordinary id stays as it is; empty text stays
// an empty segment.
std::string pathSegment(std::string_view text);

}  // namespace qo::api
