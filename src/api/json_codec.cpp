#include "api/json_codec.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/outside_text.h"
#include "common/utf.h"

namespace qo::api::json {
namespace {

constexpr std::string_view kExceptionPrefixEnd = "] ";
// Deeper answers are refused before the document grows with their depth.
constexpr std::size_t kDeepestNesting = 64;

// nlohmann's messages begin with "[json.exception.<kind>.<id>] ".
std::string messageOf(const std::exception& exception) {
    const std::string_view what = exception.what();
    const auto prefixEnd = what.find(kExceptionPrefixEnd);
    if (what.rfind("[json.exception.", 0) != 0 || prefixEnd == std::string_view::npos) return std::string(what);
    return std::string(what.substr(prefixEnd + kExceptionPrefixEnd.size()));
}

// Builds the document as the parser reads it. Of the keys of an object that
// differ at most in ASCII letter case, only the one written last is kept.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit DocumentBuilder(Json& root) : root_(root) {}

    const std::string& failure() const { return failure_; }

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& key) override {
        Open& object = open_.back();
        auto [spelling, fresh] = object.spellings.try_emplace(asciiLowerCase(key), key);
        if (!fresh) {
            object.container->erase(spelling->second);
            spelling->second = key;
        }
        key_ = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    // nlohmann quotes the whole token read so far, which the server chose
    // and which can be as long as the answer.
    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& exception) override {
        failure_ = messageOf(exception);
        const std::string quoted = "'" + lastToken + "'";
        if (const std::size_t at = failure_.find(quoted); at != std::string::npos) {
            failure_.replace(at, quoted.size(), "'" + excerpt(lastToken, kQuotedCharacters) + "'");
        }
        return false;
    }

private:
    struct Open {
        Json* container;
        // Each key of an object as last written, by its lower case.
        std::map<std::string, std::string> spellings;
    };

    // An array's earlier values may move as it grows, but they are complete
    // by then; only the containers still open are pointed to, and object
    // members never move.
    Json& place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return root_;
        }
        Json& container = *open_.back().container;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return container.back();
        }
        Json& member = container[key_];
        member = std::move(value);
        return member;
    }

    bool put(Json value) {
        place(std::move(value));
        return true;
    }

    bool open(Json container) {
        if (open_.size() == kDeepestNesting) {
            failure_ = "nested deeper than " + std::to_string(kDeepestNesting) + " levels";
            return false;
        }
        open_.push_back(Open{&place(std::move(container)), {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Open> open_;
    std::string key_;
    std::string failure_;
};

std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        // Integers beyond 64 bits are read as such numbers too.
        case Json::value_t::number_float: return "a number with a fraction, an exponent or more than 64 bits";
        case Json::value_t::binary:
        case Json::value_t::discarded: break;
    }
    return "another value";
}

// How each byte is written inside a string: 0 as it is, 'u' as \u00XX,
// anything else as a backslash and that letter. Markup is escaped so that
// no body can be read as HTML.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> escapes{};
    for (unsigned c = 0; c < 0x20; ++c) escapes[c] = 'u';
    escapes['\b'] = 'b';
    escapes['\t'] = 't';
    escapes['\n'] = 'n';
    escapes['\f'] = 'f';
    escapes['\r'] = 'r';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    escapes['<'] = 'u';
    escapes['>'] = 'u';
    escapes['&'] = 'u';
    return escapes;
}();

template <class Out>
void appendEscaped(Out& out, std::string_view text) {
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const char escape = kEscapes[byte];
        if (escape == 0) continue;
        out.append(text, copied, i - copied);
        out += '\\';
        if (escape == 'u') {
            out += "u00";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        } else {
            out += escape;
        }
        copied = i + 1;
    }
    out.append(text, copied);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of the escape "\uXXXX" at text[at], if one is there.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
    if (text.size() < at + 6 || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = hexValue(text[k]);
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// An escaped surrogate without its other half, which nlohmann refuses, reads
// as U+FFFD, as ill-formed UTF-8 does: some servers cut text inside a
// character. The escape keeps its length.
void replaceLoneSurrogateEscapes(std::string& text) {
    if (text.find("\\u") == std::string::npos) return;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            inString = !inString;
            continue;
        }
        if (!inString || text[i] != '\\') continue;
        const std::optional<unsigned> unit = escapedUnit(text, i);
        if (!unit) {
            ++i;  // the escaped character
            continue;
        }
        if (isHighSurrogate(*unit)) {
            const std::optional<unsigned> next = escapedUnit(text, i + 6);
            if (next && isLowSurrogate(*next)) {
                i += 11;
                continue;
            }
        }
        if (isHighSurrogate(*unit) || isLowSurrogate(*unit)) text.replace(i + 2, 4, "FFFD");
        i += 5;
    }
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// ASCII, most of what is written, is well-formed as it is.
std::string wellFormed(std::string_view text) {
    return isAscii(text) ? std::string(text) : utf16ToUtf8(utf8ToUtf16(text));
}

Result<Json> parseObject(std::string_view body) {
    try {
        std::string text = wellFormed(body);
        replaceLoneSurrogateEscapes(text);
        Json document;
        DocumentBuilder builder(document);
        if (!Json::sax_parse(text, &builder)) return Error(builder.failure());
        if (!document.is_object()) return mismatch("an object", document);
        return document;
    } catch (const std::exception& exception) {
        return Error(messageOf(exception));
    }
}

template <class Out>
void writeJson(Out& out, std::string_view text) {
    out += '"';
    if (isAscii(text)) {
        appendEscaped(out, text);
    } else {
        appendEscaped(out, wellFormed(text));
    }
    out += '"';
}

template <class Out>
void writeJson(Out& out, const std::vector<std::string>& texts) {
    if (texts.empty()) {
        out += "null";
        return;
    }
    out += '[';
    std::string_view separator;
    for (const std::string& text : texts) {
        out += separator;
        writeJson(out, text);
        separator = ",";
    }
    out += ']';
}

template void writeJson(std::string&, std::string_view);
template void writeJson(LengthCounter&, std::string_view);
template void writeJson(std::string&, const std::vector<std::string>&);
template void writeJson(LengthCounter&, const std::vector<std::string>&);

Error mismatch(std::string_view wanted, const Json& value) {
    return Error("expected " + std::string(wanted) + ", found " + describe(value));
}

Outcome fromJson(const Json& value, std::string& text) {
    if (value.is_null()) return {};
    if (!value.is_string()) return mismatch("a string", value);
    text = value.get<std::string>();
    return {};
}

Outcome fromJson(const Json& value, bool& flag) {
    if (value.is_null()) return {};
    if (!value.is_boolean()) return mismatch("a boolean", value);
    flag = value.get<bool>();
    return {};
}

Outcome fromJson(const Json& value, std::int64_t& number) {
    if (value.is_null()) return {};
    if (value.is_number_unsigned()) {
        const auto unsignedNumber = value.get<std::uint64_t>();
        if (unsignedNumber > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Error("expected an integer of 64 bits, found one out of its range");
        }
        number = static_cast<std::int64_t>(unsignedNumber);
        return {};
    }
    if (!value.is_number_integer()) return mismatch("an integer", value);
    number = value.get<std::int64_t>();
    return {};
}

}  // namespace qo::api::json
